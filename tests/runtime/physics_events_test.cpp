// Collision and trigger events: when they are raised, to whom, what they name, and that
// delivery survives behaviours that deactivate, destroy or unload what the events are about.
#include "runtime/scene/scene_manager.h"
#include "runtime/time/clock.h"
#include "tests/runtime/physics_fixture.h"

namespace {

using test::PhysicsRecorder;

// A 10 × 10 m floor whose top is at y = 0.
const char* const floor_json = R"({"id": "floor", "tag": "ground", "transform": {"position": [0, -0.5, 0]},
    "components": [{"type": "BoxCollider", "size": [10, 1, 10]}], "behaviours": [{"type": "PhysicsRecorder"}]})";

class PhysicsEvents : public test::PhysicsTest {};

TEST_F(PhysicsEvents, ACollisionIsRaisedOnceOnBothSidesNamingTheOtherCollider) {
    ASSERT_TRUE(start(std::string("[") + floor_json + R"(,
        {"id": "ball", "tag": "ball", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(100);  // falls 0.9 m, lands after about 21 steps, then rests
    PhysicsRecorder& ball = recorder("ball");
    PhysicsRecorder& ground = recorder("floor");
    ASSERT_EQ(ball.count("collision"), 1);
    ASSERT_EQ(ground.count("collision"), 1);
    EXPECT_EQ(ball.notes[0].other, "floor");
    EXPECT_EQ(ball.notes[0].other_tag, "ground");
    EXPECT_EQ(ground.notes[0].other, "ball");
    EXPECT_EQ(ball.notes[0].step, ground.notes[0].step);
    EXPECT_NEAR(static_cast<double>(ball.notes[0].step), 22, 2);

    const rt::Collision& c = ball.notes[0].collision;
    EXPECT_EQ(c.collider, &part<rt::BoxCollider>("floor"));
    EXPECT_EQ(c.own_collider, &part<rt::SphereCollider>("ball"));
    EXPECT_EQ(c.rigid_body(), nullptr);
    EXPECT_NEAR(c.normal.y, 1, 1e-3);            // from the floor toward the ball
    EXPECT_NEAR(c.relative_velocity.y, -4.2, 0.3);  // √(2 g 0.9 m), the ball's speed at impact
    EXPECT_NEAR(c.point.y, 0, 0.02);
    const rt::Collision& d = ground.notes[0].collision;
    EXPECT_NEAR(d.normal.y, -1, 1e-3);
    EXPECT_NEAR(d.relative_velocity.y, 4.2, 0.3);
    EXPECT_EQ(d.rigid_body(), &body("ball"));
    EXPECT_NEAR(object("ball").world_position().y, 0.1, 0.01);  // at rest on the floor
}

TEST_F(PhysicsEvents, EveryBounceIsANewCollision) {
    ASSERT_TRUE(start(R"([
        {"id": "floor", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [10, 1, 10], "bounce": 0.9}]},
        {"id": "ball", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1, "bounce": 0.9}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(150);
    const std::vector<uint64_t> hits = recorder("ball").steps("collision");
    ASSERT_GE(hits.size(), 3u);
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_GT(hits[i] - hits[i - 1], 5u) << "bounce " << i;
}

// A ball of radius 0.1 at 1 m/s along x through a trigger 0.4 m wide at the origin: it
// overlaps while its centre is within 0.3 m, after the steps of frames 36 to 65.
const char* const crossing_json = R"([
    {"id": "gate", "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.4], "is_trigger": true}],
     "behaviours": [{"type": "PhysicsRecorder"}]},
    {"id": "ball", "transform": {"position": [-1.005, 0, 0]},
     "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [1, 0, 0]},
                    {"type": "SphereCollider", "radius": 0.1}],
     "behaviours": [{"type": "PhysicsRecorder"}]}])";

TEST_F(PhysicsEvents, TriggerEntryComesOnceAndStayEveryStepOfTheOverlapOnBothSides) {
    ASSERT_TRUE(start(crossing_json));
    frames(100);
    std::vector<uint64_t> every_step;
    for (uint64_t f = 36; f <= 65; ++f) every_step.push_back(f);
    for (const char* side : {"gate", "ball"}) {
        SCOPED_TRACE(side);
        PhysicsRecorder& r = recorder(side);
        EXPECT_EQ(r.steps("enter"), std::vector<uint64_t>{36});
        EXPECT_EQ(r.steps("stay"), every_step);
        EXPECT_EQ(r.count("collision"), 0);  // a trigger stops nothing
    }
    EXPECT_EQ(recorder("gate").notes[0].other, "ball");
    EXPECT_EQ(recorder("ball").notes[0].other, "gate");
    EXPECT_NEAR(object("ball").world_position().x, -1.005 + 2.0, 1e-3);
}

TEST_F(PhysicsEvents, LeavingAndComingBackRaisesANewEntry) {
    ASSERT_TRUE(start(crossing_json));
    frames(80);
    body("ball").set_position({-1.005f, 0, 0});
    frames(80);
    EXPECT_EQ(recorder("gate").steps("enter"), (std::vector<uint64_t>{36, 116}));
    EXPECT_EQ(recorder("ball").count("stay"), 60);
}

TEST_F(PhysicsEvents, AFastBallEntersOnTheStepItReachesTheTrigger) {
    // 10 m/s, 0.2 m a step: after step 3 the ball (x = −0.52) reaches the gate's face at
    // −0.5, from well outside it at the start of that step; it is past it after step 8.
    ASSERT_TRUE(start(R"([
        {"id": "gate", "components": [{"type": "BoxCollider", "size": [1, 1, 1], "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [-1.12, 0, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [10, 0, 0]},
                        {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(15);
    EXPECT_EQ(recorder("gate").steps("enter"), std::vector<uint64_t>{3});
    EXPECT_EQ(recorder("gate").steps("stay"), (std::vector<uint64_t>{3, 4, 5, 6, 7, 8}));
}

TEST_F(PhysicsEvents, ABallKnockedIntoATriggerEntersOnTheStepOfTheKnock) {
    // The struck ball was at rest at the start of the step that sends it into the gate, so
    // Bullet's bounding boxes of that step did not reach the gate.
    ASSERT_TRUE(start(R"([
        {"id": "gate", "transform": {"position": [0.95, 0, 0]},
         "components": [{"type": "BoxCollider", "size": [1, 1, 1], "is_trigger": true}]},
        {"id": "struck", "components": [{"type": "RigidBody", "use_gravity": false},
                                        {"type": "SphereCollider", "radius": 0.1, "bounce": 1}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "striker", "transform": {"position": [-1, 0, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false, "continuous": true, "velocity": [20, 0, 0]},
                        {"type": "SphereCollider", "radius": 0.1, "bounce": 1}]}])"));
    uint64_t first_inside = 0;
    for (int f = 0; f < 20 && !first_inside; ++f) {
        frames(1);
        if (object("struck").world_position().x + 0.1f >= 0.45f) first_inside = rt::time().frame_count();
    }
    ASSERT_NE(first_inside, 0u);
    ASSERT_GT(object("struck").world_position().x, 0.2f);  // it did jump in one step
    EXPECT_EQ(recorder("struck").steps("enter"), std::vector<uint64_t>{first_inside});
}

TEST_F(PhysicsEvents, AContinuousBallCrossingAThinTriggerWithinAStepEntersIt) {
    // 25 m/s, 0.5 m a step, through a gate 2 cm thick: mostly it overlaps the gate at the end
    // of no step at all.
    for (int i = 0; i < 8; ++i) {
        const float start_x = -1 - 0.5f * static_cast<float>(i) / 8;
        SCOPED_TRACE(start_x);
        test::EngineHarness harness;
        harness.content().scene_text(0, "gate", R"({"objects": [
            {"id": "gate", "components": [{"type": "BoxCollider", "size": [0.02, 1, 1], "is_trigger": true}],
             "behaviours": [{"type": "PhysicsRecorder"}]},
            {"id": "ball", "transform": {"position": [)" + std::to_string(start_x) + R"(, 0, 0]},
             "components": [{"type": "RigidBody", "use_gravity": false, "continuous": true, "velocity": [25, 0, 0]},
                            {"type": "SphereCollider", "radius": 0.05}],
             "behaviours": [{"type": "PhysicsRecorder"}]}]})");
        ASSERT_TRUE(harness.start(0, 50));
        harness.frames(10);
        ASSERT_GT(test::object_named("ball")->world_position().x, 2);
        for (const char* side : {"gate", "ball"}) {
            const auto& r = *test::object_named(side)->get<PhysicsRecorder>();
            EXPECT_EQ(r.count("enter"), 1) << side;
            EXPECT_GE(r.count("stay"), 1) << side;
        }
    }
}

TEST_F(PhysicsEvents, EventsNeedABodyOnOneSideAndCollisionsADynamicOne) {
    ASSERT_TRUE(start(R"([
        {"id": "zone", "components": [{"type": "BoxCollider", "size": [4, 4, 4], "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "block", "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "paddle", "transform": {"position": [0.7, 0, 0]},
         "components": [{"type": "RigidBody", "is_kinematic": true}, {"type": "BoxCollider", "size": [1, 1, 1]}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(5);
    // The static block is in the static zone: no body, no event. The kinematic paddle touches
    // the block (no dynamic body: no collision) and is in the zone (a body: trigger events).
    EXPECT_EQ(recorder("block").count("collision"), 0);
    EXPECT_EQ(recorder("block").count("enter"), 0);
    EXPECT_EQ(recorder("paddle").count("collision"), 0);
    EXPECT_EQ(recorder("paddle").count("enter", "zone"), 1);
    EXPECT_EQ(recorder("paddle").count("stay", "zone"), 5);
    EXPECT_EQ(recorder("zone").count("enter", "paddle"), 1);
    EXPECT_EQ(recorder("zone").count("enter", "block"), 0);
}

// A trigger that rides on a kinematic body (a collider on the player's head) moved by game
// code: it enters a static trigger and a static solid, and leaves and enters again.
TEST_F(PhysicsEvents, ATriggerRidingOnAKinematicBodyMeetsStaticColliders) {
    ASSERT_TRUE(start(R"([
        {"id": "zone", "transform": {"position": [0, 0, 0]},
         "components": [{"type": "BoxCollider", "size": [1, 1, 1], "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "wall", "transform": {"position": [3, 0, 0]}, "components": [{"type": "BoxCollider", "size": [1, 1, 1]}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "mount", "transform": {"position": [0, 2, 0]},
         "components": [{"type": "RigidBody", "is_kinematic": true, "use_gravity": false},
                        {"type": "SphereCollider", "radius": 0.1, "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(3);
    EXPECT_EQ(recorder("mount").count("enter"), 0);
    rt::SceneObject& mount = object("mount");
    for (rt::Vec3 at : {rt::Vec3{0, 0.3f, 0}, rt::Vec3{0, 2, 0}, rt::Vec3{0, 0.45f, 0}, rt::Vec3{3, 0, 0}}) {
        mount.set_world_position(at);
        frames(3);
    }
    EXPECT_EQ(recorder("mount").count("enter", "zone"), 2) << "in, out, and in again";
    EXPECT_EQ(recorder("zone").count("enter", "mount"), 2);
    EXPECT_EQ(recorder("mount").count("enter", "wall"), 1);
    EXPECT_EQ(recorder("wall").count("enter", "mount"), 1);
    EXPECT_EQ(recorder("wall").count("collision"), 0) << "a trigger stops nothing";
}

TEST_F(PhysicsEvents, WhatIsDisabledOrInactiveRaisesAndGetsNothing) {
    ASSERT_TRUE(start(std::string(crossing_json).replace(0, 1, R"([
        {"id": "off_gate", "transform": {"position": [0.5, 0, 0]},
         "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.4], "is_trigger": true, "enabled": false}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "idle_gate", "active": false, "transform": {"position": [-0.5, 0, 0]},
         "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.4], "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},)")));
    recorder("gate").set_enabled(false);
    frames(100);
    EXPECT_EQ(recorder("off_gate").notes.size(), 0u);
    EXPECT_EQ(recorder("idle_gate").notes.size(), 0u);
    EXPECT_EQ(recorder("gate").notes.size(), 0u);  // its behaviour is disabled
    EXPECT_EQ(recorder("ball").count("enter"), 1);  // only the gate that takes part
    EXPECT_EQ(recorder("ball").count("enter", "gate"), 1);
}

TEST_F(PhysicsEvents, DeactivatingInsideDeliveryDropsTheRestOfTheStepsEvents) {
    // Two gates the ball enters in the same step.
    ASSERT_TRUE(start(R"([
        {"id": "gate_a", "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.4], "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "gate_b", "transform": {"position": [0, 0.1, 0]},
         "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.4], "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [-1.005, 0, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [1, 0, 0]},
                        {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    recorder("ball").on_event = [](PhysicsRecorder& r, const test::PhysicsNote&) { r.object().set_active(false); };
    frames(60);
    const PhysicsRecorder& a = recorder("gate_a");
    const PhysicsRecorder& b = recorder("gate_b");
    EXPECT_EQ(recorder("ball").notes.size(), 1u);
    EXPECT_EQ(a.count("enter") + b.count("enter"), 1);  // the gate whose pair came first
    EXPECT_EQ(a.count("stay") + b.count("stay"), 0);
}

TEST_F(PhysicsEvents, DestroyingTheOtherSideInsideDeliveryIsSafe) {
    ASSERT_TRUE(start(std::string("[") + floor_json + R"(,
        {"id": "ball", "transform": {"position": [0, 0.5, 0]},
         "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    int delivered = 0;
    auto destroy_other = [&delivered](PhysicsRecorder&, const test::PhysicsNote& n) {
        ++delivered;
        rt::destroy(n.collision.object());
    };
    recorder("ball").on_event = destroy_other;
    recorder("floor").on_event = destroy_other;
    frames(60);
    EXPECT_EQ(delivered, 1);  // the first side's behaviour destroyed the other side
    EXPECT_EQ((test::object_named("ball") != nullptr) + (test::object_named("floor") != nullptr), 1);
}

TEST_F(PhysicsEvents, AReplacingLoadInsideDeliveryIsSafe) {
    ASSERT_TRUE(start(std::string("[") + floor_json + R"(,
        {"id": "ball", "transform": {"position": [0, 0.5, 0]},
         "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    int loads = 0;
    auto reload = [&loads](PhysicsRecorder&, const test::PhysicsNote&) {
        std::string error;
        ++loads;
        ASSERT_TRUE(rt::scenes().load_now(0, error)) << error;  // frees both sides at once
    };
    recorder("ball").on_event = reload;
    recorder("floor").on_event = reload;
    frames(30);
    EXPECT_EQ(loads, 1);
    // The fresh copy has fresh recorders and falls, lands and reports like the first.
    frames(30);
    EXPECT_EQ(recorder("ball").count("collision"), 1);
    EXPECT_EQ(recorder("floor").count("collision"), 1);
}

}  // namespace
