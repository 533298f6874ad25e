// Bullet's traps, each set up for real (the test checks Bullet is in the trap's state) and
// shown not to leak into the game's events: manifolds that hold no touching point, bounding
// boxes taken for overlaps, and restitutions multiplied instead of averaged.
#include <cmath>

#include "tests/runtime/physics_fixture.h"

namespace {

using test::PhysicsRecorder;

class PhysicsTraps : public test::PhysicsTest {
protected:
    rt::BulletPairState pair(const std::string& a, const std::string& b) {
        return rt::physics().bullet_pair_state(*object(a).get<rt::Collider>(), *object(b).get<rt::Collider>());
    }
};

TEST_F(PhysicsTraps, AManifoldWithOnlyPointsStillApartIsNoCollision) {
    // A resting ball 1 mm above the floor: Bullet keeps a contact point at +1 mm, the solver
    // has nothing to push.
    ASSERT_TRUE(start(R"([
        {"id": "floor", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [4, 1, 4]}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0, 0.101, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(10);
    const rt::BulletPairState s = pair("ball", "floor");
    ASSERT_GE(s.points, 1) << "the scene no longer sets the trap";
    EXPECT_GT(s.min_distance, 0.0005f);
    EXPECT_EQ(recorder("ball").count("collision"), 0);
    EXPECT_EQ(recorder("floor").count("collision"), 0);

    // Lowered onto the floor it does touch, once.
    body("ball").set_position({0, 0.099f, 0});
    frames(10);
    EXPECT_EQ(recorder("ball").count("collision"), 1);
}

TEST_F(PhysicsTraps, AnEmptyManifoldIsNoCollision) {
    // A ball beside the corner of a box turned 45°: inside the box's bounding box, 0.18 m
    // from the box itself. Bullet pairs them and makes a manifold with no points.
    ASSERT_TRUE(start(R"([
        {"id": "diamond", "transform": {"euler": [0, 0, 45]}, "components": [{"type": "BoxCollider"}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0.55, 0.55, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(10);
    const rt::BulletPairState s = pair("ball", "diamond");
    ASSERT_TRUE(s.broadphase_pair) << "the scene no longer sets the trap";
    ASSERT_GE(s.manifolds, 1);
    EXPECT_EQ(s.points, 0);
    EXPECT_EQ(recorder("ball").count("collision"), 0);
    EXPECT_EQ(recorder("diamond").count("collision"), 0);
}

TEST_F(PhysicsTraps, TriggerOverlapIsExactNotBoundingBoxes) {
    // The same corner with a trigger: bounding boxes overlap all along, the shapes never.
    ASSERT_TRUE(start(R"([
        {"id": "diamond", "transform": {"euler": [0, 0, 45]}, "components": [{"type": "BoxCollider", "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0.55, 0.55, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(10);
    ASSERT_TRUE(pair("ball", "diamond").broadphase_pair) << "the scene no longer sets the trap";
    EXPECT_EQ(recorder("ball").notes.size(), 0u);
    EXPECT_EQ(recorder("diamond").notes.size(), 0u);

    // Slid toward the box's face, it enters on the step it reaches it: the face is 0.5 m from
    // the centre along the diagonal, the ball's surface 0.678 m away at 1 m/s.
    body("ball").set_velocity(rt::Vec3{-1, -1, 0} * (1 / std::sqrt(2.0f)));
    const uint64_t from = rt::time().frame_count();
    frames(20);
    ASSERT_EQ(recorder("ball").count("enter"), 1);
    EXPECT_EQ(recorder("ball").steps("enter")[0] - from, 9u);  // 9 × 0.02 m = 0.18 m
}

struct BounceCase {
    float ball, wall, expected;
};

class PhysicsBounce : public PhysicsTraps, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(PhysicsBounce, BouncesOfTwoCollidersCombineAsTheirAverage) {
    const BounceCase c = GetParam();
    const std::string b = std::to_string(c.ball), w = std::to_string(c.wall);
    ASSERT_TRUE(start(R"([
        {"id": "wall", "transform": {"position": [1, 0, 0]},
         "components": [{"type": "BoxCollider", "size": [0.2, 2, 2], "friction": 0, "bounce": )" + w + R"(}]},
        {"id": "ball", "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [5, 0, 0]},
                                      {"type": "SphereCollider", "radius": 0.1, "friction": 0, "bounce": )" + b + R"(}]}])"));
    frames(40);  // meets the wall after about 8 steps
    EXPECT_NEAR(body("ball").velocity().x, -5 * c.expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PhysicsBounce,
                         ::testing::Values(BounceCase{0.8f, 0.8f, 0.8f},  // Bullet's product: 0.64
                                           BounceCase{1.0f, 0.0f, 0.5f},  // product: 0
                                           BounceCase{0.6f, 0.2f, 0.4f},  // product: 0.12
                                           BounceCase{0.0f, 0.0f, 0.0f}));

}  // namespace
