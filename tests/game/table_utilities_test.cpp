// Table utilities: the moving circle the ball removes, and the force volume.
#include <gtest/gtest.h>

#include "runtime/physics/physics.h"
#include "tests/support/test_engine.h"

namespace {

// A ball that rests where it is put (no gravity) and can be thrown at things.
std::string ball(const std::string& id, const std::string& tag, rt::Vec3 at, float mass = 1) {
    // Returns one scene object as JSON with no comma before or after it, so callers joining
    // several must put the commas in themselves. Continuous collision is asked for because the
    // tests throw this 5 cm ball at 10 units a second at a circle only 5 cm thick.
    return R"({"id": ")" + id + R"(", "tag": ")" + tag + R"(", "transform": {"position": [)" + std::to_string(at.x) +
           "," + std::to_string(at.y) + "," + std::to_string(at.z) +
           R"(]}, "components": [{"type": "RigidBody", "mass": )" + std::to_string(mass) +
           R"(, "use_gravity": false, "continuous": true}, {"type": "SphereCollider", "radius": 0.05}]})";
}

class TableUtilities : public ::testing::Test {
protected:
    // Takes the comma-separated objects without the enclosing array. The scene has to be written
    // before the engine starts, since scene 0 is what it loads.
    bool start(const std::string& objects) {
        h.content().scene_text(0, "table", "{\"objects\": [" + objects + "]}");
        return h.start(0);
    }
    // Dereferences both lookups unchecked, so the name must belong to a loaded object that has a
    // RigidBody.
    rt::RigidBody& body(const char* name) { return *test::object_named(name)->get<rt::RigidBody>(); }
    test::EngineHarness h;
};

TEST_F(TableUtilities, TheCircleStepsEveryFrameInItsOwnAxesUntilTheBallTouchesIt) {
    ASSERT_TRUE(start(R"({"id": "circle", "transform": {"position": [0, 1, 2], "euler": [0, 90, 0]},
                          "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.05]}],
                          "behaviours": [{"type": "MagicCircle_1", "translation": [0, 0, 0.01]}]},
                         )" + ball("ball", "ball", {3, 1, 2})));
    rt::SceneObject* circle = test::object_named("circle");
    h.frames(10);
    // Its forward axis is world +x: ten steps of 1 cm.
    EXPECT_NEAR(circle->world_position().x, 0.1f, 1e-4f);
    // Had the step been taken in world axes, z would have reached 2.1 and x stayed at 0.
    EXPECT_NEAR(circle->world_position().z, 2.0f, 1e-4f);

    // From x = 3 the ball meets the circle in under 0.3 s, so one second is ample.
    body("ball").set_velocity({-10, 0, 0});
    h.seconds(1);
    EXPECT_FALSE(circle->active_self());
    const float stopped_at = circle->world_position().x;
    circle->set_active(true);  // even shown again, it stays where the ball stopped it
    h.frames(5);
    // Compared exactly, because five more steps would have added 0.05.
    EXPECT_EQ(circle->world_position().x, stopped_at);
}

TEST_F(TableUtilities, OnlyTheMainBallRemovesTheCircle) {
    ASSERT_TRUE(start(R"({"id": "circle", "transform": {"position": [0, 1, 2]},
                          "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}],
                          "behaviours": [{"type": "MagicCircle_1", "translation": [0, 0, 0]}]},
                         )" + ball("extra", "multi_ball", {2, 1, 2})));
    // The ball covers the 2 units in about 0.2 s and does reach the box, so its tag is what spares
    // the circle.
    body("extra").set_velocity({-10, 0, 0});
    h.seconds(1);
    rt::SceneObject* circle = test::object_named("circle");
    EXPECT_TRUE(circle->active_self());
    EXPECT_EQ(circle->world_position(), (rt::Vec3{0, 1, 2}));  // a zero step stands still
}

TEST_F(TableUtilities, TheForceVolumeGivesEveryBodyInsideTheSameAcceleration) {
    // The box reaches 2 units from the origin on each axis: light, heavy and post lie inside it,
    // and the ball at z = 10 outside.
    ASSERT_TRUE(start(R"({"id": "lift", "transform": {"position": [0, 0, 0], "euler": [0, 0, 90]},
                          "components": [{"type": "BoxCollider", "size": [4, 4, 4], "is_trigger": true}],
                          "behaviours": [{"type": "Dynamics_Add_Force", "amount_force": 5}]},
                         {"id": "post", "transform": {"position": [1, 0, 0]},
                          "components": [{"type": "SphereCollider", "radius": 0.1}]},
                         )" + ball("light", "ball", {0, 0, 1}, 0.5f) +
                      "," + ball("heavy", "ball", {0, 0, -1}, 8.0f) + "," + ball("outside", "ball", {0, 0, 10})));
    // An acceleration of 5 for 0.5 s gives about 2.5 units a second over some 0.6 units, so both
    // balls are still inside at the end.
    h.seconds(0.5);
    // Rolled 90 degrees about z, the volume's up points along world -x.
    const rt::Vec3 light = body("light").velocity(), heavy = body("heavy").velocity();
    EXPECT_LT(light.x, -2.0f);
    // The masses differ 16 times; a plain force would have made the speeds differ as much.
    EXPECT_NEAR(light.x, heavy.x, 1e-3f);
    EXPECT_NEAR(light.y, 0.0f, 1e-3f);
    EXPECT_EQ(body("outside").velocity(), (rt::Vec3{0, 0, 0}));
    EXPECT_EQ(test::object_named("post")->world_position(), (rt::Vec3{1, 0, 0}));  // no body: left alone
}

}  // namespace
