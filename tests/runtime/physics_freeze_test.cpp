// Bodies held along world axes: no force, gravity, push or collision moves them that way, while
// game code still can, and they move freely along the others.
#include "tests/runtime/physics_fixture.h"

namespace {

class PhysicsFreeze : public test::PhysicsTest {};

// A ball held along z, with gravity, a slanted wall in its way along x and a trigger-less push.
const char* const held_ball_json = R"([
    {"id": "ball", "transform": {"position": [0, 2, 0]},
     "components": [{"type": "RigidBody", "freeze_position_z": true, "velocity": [3, 0, 4]},
                    {"type": "SphereCollider", "radius": 0.1, "bounce": 1}]},
    {"id": "slant", "transform": {"position": [1, 2, 0], "euler": [0, 45, 0], "scale": [0.1, 4, 4]},
     "components": [{"type": "BoxCollider", "bounce": 1}]}])";

// Reads position and velocity after each step and compares them with zero exactly, so even a small
// leak along z fails.
TEST_F(PhysicsFreeze, AHeldAxisIgnoresForcesGravityAndCollisionsButNotTheOtherAxes) {
    ASSERT_TRUE(start(held_ball_json));
    rt::RigidBody& ball = body("ball");
    EXPECT_TRUE(ball.position_frozen(2));
    EXPECT_FALSE(ball.position_frozen(0));
    EXPECT_EQ(ball.velocity().z, 0.0f) << "the scene's velocity along z is dropped";
    EXPECT_EQ(ball.velocity().x, 3.0f);

    bool bounced = false;
    // Without the hold, the acceleration alone would add 50 · 0.02 = 1 m/s along z in every step.
    // The ball meets the wall near x = 0.79, after about 0.26 s, so 25 steps (0.5 s) cover the
    // bounce.
    for (int step = 0; step < 25; ++step) {
        ball.add_force({0, 0, 50}, rt::ForceMode::acceleration);
        ball.add_force({0, 0, 2}, rt::ForceMode::impulse);
        frames(1);
        ASSERT_EQ(ball.position().z, 0.0f) << "step " << step;
        ASSERT_EQ(ball.velocity().z, 0.0f) << "step " << step;
        bounced |= ball.velocity().x < 0;
    }
    EXPECT_TRUE(bounced) << "the slanted wall turned it back along x, not aside along z";
    // Half a second of free fall is about 1.2 m, so half a metre leaves room for what the bounce
    // does to it.
    EXPECT_LT(ball.position().y, 2.0f - 0.5f) << "gravity still acts along y";

    ball.set_velocity({0, 0, 5});
    ball.add_force({0, 0, 1}, rt::ForceMode::velocity_change);
    EXPECT_EQ(ball.velocity().z, 0.0f);
    // The hold is on velocity, not on place: a move through the transform gets past it.
    object("ball").set_world_position({0, 2, 1.5f});
    frames(1);
    EXPECT_NEAR(ball.position().z, 1.5f, 1e-6f) << "game code still moves it there";
}

TEST_F(PhysicsFreeze, HeldAxesSurviveAKinematicSpellAndCanBeLetGo) {
    ASSERT_TRUE(start(R"([{"id": "ball", "components": [{"type": "RigidBody", "use_gravity": false},
                                                         {"type": "SphereCollider", "radius": 0.1}]}])"));
    rt::RigidBody& ball = body("ball");
    ball.freeze_position(true, false, true);
    ball.set_velocity({1, 2, 3});
    EXPECT_EQ(ball.velocity().x, 0.0f);
    EXPECT_EQ(ball.velocity().y, 2.0f);
    ball.set_kinematic(true);
    // Set while kinematic, this replaces the velocity to be given back. The held x and z are
    // dropped from it on return, so only the 5 along y comes through.
    ball.set_velocity({4, 5, 6});
    ball.set_kinematic(false);
    EXPECT_EQ(ball.velocity().x, 0.0f);
    EXPECT_EQ(ball.velocity().z, 0.0f);
    EXPECT_EQ(ball.velocity().y, 5.0f);

    ball.freeze_position(false, false, false);
    // Letting go does not bring back the dropped 3 or 6 along z: the body starts from 0, so the
    // push gives exactly 1 m/s.
    ball.add_force({0, 0, 1}, rt::ForceMode::velocity_change);
    frames(1);
    EXPECT_NEAR(ball.velocity().z, 1.0f, 1e-5f);
    EXPECT_GT(ball.position().z, 0.0f);
}

}  // namespace
