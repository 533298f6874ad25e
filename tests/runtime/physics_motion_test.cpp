// Bodies in motion: forces in their four modes, gravity and drag, kinematic bodies, moving
// bodies from game code and poses written back, and the step length and time scale.
#include <cmath>

#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "tests/runtime/physics_fixture.h"

namespace {

// Without gravity or angular drag, a change of velocity comes from the test's own push or torque.
const char* const floating_json = R"([
    {"id": "ball", "components": [{"type": "RigidBody", "mass": 2, "use_gravity": false, "angular_drag": 0},
                                  {"type": "SphereCollider", "radius": 0.1}]}])";

class PhysicsMotion : public test::PhysicsTest {};

struct ForceCase {
    const char* name;
    rt::ForceMode mode;
    float at_once;     // velocity right after the call
    float after_step;  // after the next step, and after every one after it
};

class PhysicsForce : public PhysicsMotion, public ::testing::WithParamInterface<ForceCase> {};

// Reads the velocity three times: right after the call, after one step, and after three more. A
// force that was not cleared would keep adding 0.04 m/s a step and fail the last check.
TEST_P(PhysicsForce, ActsAsItsModeSaysAndIsClearedAfterTheStep) {
    ASSERT_TRUE(start(floating_json));
    frames(2);
    rt::RigidBody& ball = body("ball");
    ball.add_force({4, 0, 0}, GetParam().mode);  // mass 2 kg, step 0.02 s
    EXPECT_NEAR(ball.velocity().x, GetParam().at_once, 1e-5);
    frames(1);
    EXPECT_NEAR(ball.velocity().x, GetParam().after_step, 1e-5);
    frames(3);
    EXPECT_NEAR(ball.velocity().x, GetParam().after_step, 1e-5);
}

// A push of 4 on 2 kg: force gives 4 · 0.02 / 2 = 0.04 m/s, acceleration leaves the mass out and
// gives 0.08. These two wait for the step. Impulse gives 4 / 2 = 2 m/s and velocity_change 4 m/s,
// both at once and whatever the step length.
INSTANTIATE_TEST_SUITE_P(Modes, PhysicsForce,
                         ::testing::Values(ForceCase{"force", rt::ForceMode::force, 0, 4 * 0.02f / 2},
                                           ForceCase{"acceleration", rt::ForceMode::acceleration, 0, 4 * 0.02f},
                                           ForceCase{"impulse", rt::ForceMode::impulse, 4.0f / 2, 4.0f / 2},
                                           ForceCase{"velocity_change", rt::ForceMode::velocity_change, 4, 4}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsMotion, TorquesTurnTheBodyByTheirModes) {
    ASSERT_TRUE(start(floating_json));
    frames(1);
    rt::RigidBody& ball = body("ball");
    // 0.4 · 2 · 0.01 = 0.008 kg m², so the unit impulse below gives 1 / 0.008 = 125 rad/s.
    const float inertia = 0.4f * 2 * 0.1f * 0.1f;  // a solid sphere's, 2 kg, r = 0.1 m
    ball.add_torque({0, 1, 0}, rt::ForceMode::impulse);
    EXPECT_NEAR(ball.angular_velocity().y, 1 / inertia, 1e-2);
    // Clears those 125 rad/s, so that the 3 · 0.02 = 0.06 rad/s of the next torque can be read by
    // itself.
    ball.set_angular_velocity({});
    ball.add_torque({0, 3, 0}, rt::ForceMode::acceleration);
    frames(1);
    EXPECT_NEAR(ball.angular_velocity().y, 3 * 0.02f, 1e-4);
}

TEST_F(PhysicsMotion, GravityAndItsFlag) {
    ASSERT_TRUE(start(R"([
        {"id": "falling", "components": [{"type": "RigidBody"}, {"type": "SphereCollider"}]},
        {"id": "floating", "transform": {"position": [5, 0, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider"}]}])"));
    // Each step adds to the velocity first and then moves by the new velocity. After 50 steps the
    // fall is 9.81 · 0.02² · (1 + 2 + … + 50) = 5.003 m, not the 4.905 m of the exact formula, and
    // the tolerance of 0.02 tells them apart.
    frames(50);
    EXPECT_NEAR(body("falling").velocity().y, -9.81, 1e-3);
    EXPECT_NEAR(object("falling").world_position().y, -0.5 * 9.81 * (1 + 0.02), 0.02);  // semi-implicit Euler
    EXPECT_EQ(object("floating").world_position(), (rt::Vec3{5, 0, 0}));
    // The floating body is still at rest here, so one second under gravity must bring it to the
    // same speed as the other.
    body("floating").set_use_gravity(true);
    frames(50);
    EXPECT_NEAR(body("floating").velocity().y, -9.81, 1e-3);
}

// One second is 50 steps in the first run and 200 in the second, and both must end at 3 · e⁻¹ =
// 1.104 m/s. Scaling the speed by (1 − drag · step) would give 1.093 and 1.101, both outside the
// tolerance.
TEST_F(PhysicsMotion, DragDecaysTheSpeedExponentiallyWhateverTheStep) {
    for (float step : {0.02f, 0.005f}) {
        SCOPED_TRACE(step);
        test::EngineHarness harness;
        harness.content().scene_text(0, "drag", R"({"objects": [{"id": "ball", "components": [
            {"type": "RigidBody", "use_gravity": false, "drag": 1, "angular_drag": 2,
             "velocity": [3, 0, 0], "angular_velocity": [0, 0, 5]}, {"type": "SphereCollider"}]}]})");
        ASSERT_TRUE(harness.start(0, 50));
        // Set before the first frame is run, so that the whole second uses this step length.
        rt::time().set_physics_step(step);
        harness.frames(50);  // one second
        rt::RigidBody& ball = *test::object_named("ball")->get<rt::RigidBody>();
        EXPECT_NEAR(ball.velocity().x, 3 * std::exp(-1.0f), 1e-3);
        EXPECT_NEAR(ball.angular_velocity().z, 5 * std::exp(-2.0f), 1e-3);
    }
}

TEST_F(PhysicsMotion, PosesAreWrittenBackAfterEveryStepAndTransformMovesActAtOnce) {
    ASSERT_TRUE(start(R"([
        {"id": "ball", "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [1, 0, 0],
                                       "angular_velocity": [0, 3.14159265, 0], "angular_drag": 0}, {"type": "SphereCollider", "radius": 0.1}]}])"));
    frames(25);
    rt::SceneObject& ball = object("ball");
    // Half a second at 1 m/s and at π rad/s: 0.5 m and a turn of π/2, whose quaternion has w =
    // cos(π/4) = 0.707. The sign of w is ignored because q and −q are the same rotation.
    EXPECT_NEAR(ball.world_position().x, 0.5, 1e-4);
    EXPECT_NEAR(std::fabs(ball.world_rotation().w), std::cos(3.14159265 * 0.5 / 2), 1e-3);  // a quarter turn

    // Moved by game code: the body is there for ray casts at once, and moves on from there.
    ball.set_world_position({0, 3, 0});
    rt::RaycastHit hit;
    // No frame has run since the move, so the hit shows that the cast itself sees the new place: 5
    // m less the radius of 0.1.
    ASSERT_TRUE(rt::raycast({0, 3, -5}, {0, 0, 1}, 10, hit));
    EXPECT_NEAR(hit.distance, 4.9, 1e-4);
    frames(1);
    // One step at the old 1 m/s from x = 0: the move changed the place and left the velocity
    // alone.
    EXPECT_NEAR(ball.world_position().x, 0.02, 1e-4);
    EXPECT_NEAR(ball.world_position().y, 3, 1e-4);
    EXPECT_NEAR(body("ball").velocity().x, 1, 1e-5);
}

TEST_F(PhysicsMotion, TheGamesWayOfPlacingABallPutsItThereAtRest) {
    ASSERT_TRUE(start(R"([
        {"id": "floor", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"id": "ball", "transform": {"position": [0, 2, 0]},
         "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}]}])"));
    // 0.4 s of falling gives about 3.9 m/s and 0.8 m, so the ball is still in the air and has a
    // speed to lose.
    frames(20);
    rt::RigidBody& ball = body("ball");
    ASSERT_LT(ball.velocity().y, -3);
    // Set the velocity to zero, make the body kinematic, set the position, make it dynamic.
    ball.set_velocity({});
    // The velocity has to be zeroed before or during the kinematic spell, because the body gets
    // its velocity back when it turns dynamic and would go on falling from the new place.
    ball.set_kinematic(true);
    // The floor's top is at y = 0, so a centre at 0.1 puts the ball just touching it, with no
    // overlap to push out and no drop.
    object("ball").set_world_position({4, 0.1f, 0});
    ball.set_kinematic(false);
    EXPECT_EQ(ball.velocity(), (rt::Vec3{}));
    frames(10);
    EXPECT_NEAR(object("ball").world_position().x, 4, 1e-4);
    EXPECT_NEAR(object("ball").world_position().y, 0.1, 0.01);  // resting on the floor there
    EXPECT_NEAR(length(ball.velocity()), 0, 0.05);
}

TEST_F(PhysicsMotion, AKinematicBodyStaysPutAndGetsItsVelocityBackWhenDynamicAgain) {
    ASSERT_TRUE(start(R"([
        {"id": "ball", "components": [{"type": "RigidBody", "velocity": [2, 0, 0]}, {"type": "SphereCollider"}]}])"));
    frames(5);
    rt::RigidBody& ball = body("ball");
    const rt::Vec3 before = ball.velocity();
    const rt::Vec3 where = object("ball").world_position();
    ball.set_kinematic(true);
    // Both pushes must leave no trace: they neither move the body now nor show up in the velocity
    // it gets back below.
    ball.add_force({100, 0, 0});
    ball.add_force({100, 0, 0}, rt::ForceMode::impulse);
    frames(10);
    EXPECT_EQ(object("ball").world_position(), where);  // no gravity, no forces, no drift
    ball.set_kinematic(false);
    EXPECT_EQ(object("ball").world_position(), where);
    EXPECT_NEAR(ball.velocity().x, before.x, 1e-5);
    EXPECT_NEAR(ball.velocity().y, before.y, 1e-5);
    frames(1);
    // Only x is compared, since gravity changes the velocity along y again in this step.
    EXPECT_NEAR(object("ball").world_position().x, where.x + 0.02f * before.x, 1e-4);
}

TEST_F(PhysicsMotion, AMovingKinematicBodyPushesADynamicOne) {
    ASSERT_TRUE(start(R"([
        {"id": "paddle", "transform": {"position": [-1, 0, 0]},
         "components": [{"type": "RigidBody", "is_kinematic": true}, {"type": "BoxCollider", "size": [0.2, 1, 1]}]},
        {"id": "ball", "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1}]}])"));
    // The paddle's face and the ball are each 0.1 m from their centres, so they meet when the
    // paddle is at x = −0.2, after 20 frames. The last 10 frames push.
    for (int f = 0; f < 30; ++f) {  // 2 m/s toward the ball
        object("paddle").set_world_position(object("paddle").world_position() + rt::Vec3{0.04f, 0, 0});
        frames(1);
    }
    // The paddle is moved through its transform alone, so the ball can only gain this speed if the
    // engine works out the paddle's velocity from its moves.
    EXPECT_GT(body("ball").velocity().x, 1.5f);
    // The paddle ends at x = 0.2. A ball it had passed through would still be at 0, behind it.
    EXPECT_GT(object("ball").world_position().x, object("paddle").world_position().x);
}

// Halves the physics step after its tenth step.
class StepChanger : public rt::Behaviour {
public:
    int steps = 0;
    void on_physics_step() override {
        if (++steps == 10) rt::time().set_physics_step(0.01f);
    }
};
// Scenes create the behaviour by this string, which differs from the class name.
const rt::Registration<StepChanger> step_changer_type("PhysicsStepChanger");

TEST_F(PhysicsMotion, TheStepLengthIsReadAtEveryStep) {
    ASSERT_TRUE(start(R"([
        {"id": "clock", "behaviours": [{"type": "PhysicsStepChanger"}]},
        {"id": "ball", "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider"}]}])"));
    frames(1);  // the first frame starts the changer; it steps from the next one
    rt::RigidBody& ball = body("ball");
    ball.add_force({0, 0, 1}, rt::ForceMode::acceleration);  // acts over one step: Δv = step
    frames(1);
    EXPECT_NEAR(ball.velocity().z, 0.02, 1e-6);
    frames(10);  // 9 more steps of 0.02 s, then the step is 0.01 s
    ball.set_velocity({});
    ball.add_force({0, 0, 1}, rt::ForceMode::acceleration);
    // This frame holds two steps of 0.01 s, but the acceleration is cleared after the first, so
    // the gain is 0.01 m/s and not 0.02.
    frames(1);
    EXPECT_NEAR(ball.velocity().z, 0.01, 1e-6);
    // Only the difference is checked, so the steps counted before this point do not matter.
    const int steps = object("clock").get<StepChanger>()->steps;
    frames(10);
    EXPECT_EQ(object("clock").get<StepChanger>()->steps - steps, 20);  // two steps a frame now
}

TEST_F(PhysicsMotion, TimeScaleZeroStopsEveryStep) {
    ASSERT_TRUE(start(R"([{"id": "ball", "components": [{"type": "RigidBody"}, {"type": "SphereCollider"}]}])"));
    frames(5);
    const rt::Vec3 where = object("ball").world_position();
    // With the scale at zero, frames go on but game time does not, so no step comes due and the
    // position can be compared exactly.
    rt::time().set_time_scale(0);
    frames(20);
    EXPECT_EQ(object("ball").world_position(), where);
    // The ball falls on from where it stopped, which shows the pause left the body in working
    // order.
    rt::time().set_time_scale(1);
    frames(1);
    EXPECT_LT(object("ball").world_position().y, where.y);
}

}  // namespace
