// Fast balls: a 0.1 m ball with continuous collision never passes through a 5 cm wall, from
// any distance at the start of a step, and keeps its bounce (Bullet's predictive contacts would
// stop it dead at the wall with zero restitution, the more the later in a step it hits).
#include <cmath>
#include <string>

#include "tests/runtime/physics_fixture.h"

namespace {

// A wall 5 cm thick in the plane x = 0 (its near face at x = −0.025) and a ball of radius
// 0.05 that starts `offset` further back than 1 m from the wall's centre, heading for it.
std::string wall_scene(float offset, float speed, float degrees, float bounce, bool continuous) {
    using nlohmann::json;
    const float a = degrees * 3.14159265f / 180;
    json wall = {{"id", "wall"},
                 {"components", {{{"type", "BoxCollider"}, {"size", {0.05, 40, 4}}, {"friction", 0}, {"bounce", bounce}}}}};
    json ball = {{"id", "ball"},
                 {"transform", {{"position", {-1 - offset, 0, 0}}}},
                 {"components",
                  {{{"type", "RigidBody"}, {"use_gravity", false}, {"angular_drag", 0}, {"continuous", continuous},
                    {"velocity", {speed * std::cos(a), speed * std::sin(a), 0}}},
                   {{"type", "SphereCollider"}, {"radius", 0.05}, {"friction", 0}, {"bounce", bounce}}}}};
    return json{{"objects", {wall, ball}}}.dump();
}

struct Shot {
    float speed, degrees;
};

class PhysicsFastBall : public test::PhysicsTest, public ::testing::WithParamInterface<Shot> {
protected:
    // Runs the shot from every start offset over one step's travel; `check` sees the ball
    // after each frame. Each offset is its own engine.
    template <class Check>
    void every_offset(float bounce, bool continuous, int steps, Check check) {
        const Shot shot = GetParam();
        const float travel = shot.speed * 0.02f;
        for (int i = 0; i < 12; ++i) {
            const float offset = travel * static_cast<float>(i) / 12;
            SCOPED_TRACE("offset " + std::to_string(offset));
            test::EngineHarness harness;
            harness.content().scene_text(0, "shot", wall_scene(offset, shot.speed, shot.degrees, bounce, continuous));
            ASSERT_TRUE(harness.start(0, 50));
            for (int f = 0; f < steps; ++f) {
                harness.frames(1);
                check(*test::object_named("ball")->get<rt::RigidBody>(), f);
            }
        }
    }
};

TEST_P(PhysicsFastBall, NeverPassesThroughAThinWall) {
    every_offset(0.0f, true, 30, [](rt::RigidBody& ball, int frame) {
        ASSERT_LT(ball.position().x, -0.025f - 0.05f + 0.01f) << "frame " << frame;
    });
}

TEST_P(PhysicsFastBall, KeepsItsBounce) {
    const Shot shot = GetParam();
    every_offset(0.8f, true, 30, [&](rt::RigidBody& ball, int frame) {
        if (frame != 29) return;
        const rt::Vec3 v = ball.velocity();
        const float a = shot.degrees * 3.14159265f / 180;
        EXPECT_NEAR(v.x, -0.8f * shot.speed * std::cos(a), 0.02f * shot.speed);
        EXPECT_NEAR(v.y, shot.speed * std::sin(a), 0.02f * shot.speed);  // no friction: kept
    });
}

INSTANTIATE_TEST_SUITE_P(Shots, PhysicsFastBall,
                         ::testing::Values(Shot{5, 0}, Shot{15, 0}, Shot{25, 0}, Shot{30, 0}, Shot{25, 40}, Shot{30, 60}),
                         [](const auto& p) {
                             return "at_" + std::to_string(static_cast<int>(p.param.speed)) + "_ms_" +
                                    std::to_string(static_cast<int>(p.param.degrees)) + "_degrees";
                         });

// A fully elastic ball in a closed box keeps its speed bounce after bounce: the sweep leaves
// it a little inside each wall, and pushing it out again must add no speed (Bullet turns small
// overlaps into velocity unless told not to, and at bounce 1 that grows without end).
TEST(PhysicsFastBallEnergy, AnElasticBallKeepsItsSpeedOverHundredsOfBounces) {
    using nlohmann::json;
    for (const json& velocity : {json{25, 0, 0}, json{20, 15, 0}}) {
        SCOPED_TRACE(velocity.dump());
        json objects = json::array();
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-1.0f, 1.0f}) {
                json at = {0, 0, 0}, size = {4, 4, 4};
                at[axis] = side;
                size[axis] = 0.05;
                objects.push_back({{"id", "wall_" + std::to_string(objects.size())},
                                   {"transform", {{"position", at}}},
                                   {"components", {{{"type", "BoxCollider"}, {"size", size}, {"bounce", 1}, {"friction", 0}}}}});
            }
        }
        objects.push_back({{"id", "ball"},
                           {"components",
                            {{{"type", "RigidBody"}, {"use_gravity", false}, {"angular_drag", 0}, {"continuous", true},
                              {"velocity", velocity}},
                             {{"type", "SphereCollider"}, {"radius", 0.05}, {"bounce", 1}, {"friction", 0}}}}});
        test::EngineHarness harness;
        harness.content().scene_text(0, "box", json{{"objects", objects}}.dump());
        ASSERT_TRUE(harness.start(0, 50));
        harness.frames(2000);  // over 600 bounces
        EXPECT_NEAR(length(test::object_named("ball")->get<rt::RigidBody>()->velocity()), 25, 0.05);
        EXPECT_LT(length(test::object_named("ball")->world_position()), 1.5f);
    }
}

// The same shot without continuous collision does pass through for some offsets: the tests
// above would see it.
TEST(PhysicsFastBallControl, WithoutContinuousCollisionTheBallPassesThrough) {
    int through = 0;
    for (int i = 0; i < 12; ++i) {
        test::EngineHarness harness;
        harness.content().scene_text(0, "shot", wall_scene(0.6f * static_cast<float>(i) / 12, 30, 0, 0, false));
        ASSERT_TRUE(harness.start(0, 50));
        harness.frames(10);
        through += test::object_named("ball")->world_position().x > 0;
    }
    EXPECT_GT(through, 0);
}

}  // namespace
