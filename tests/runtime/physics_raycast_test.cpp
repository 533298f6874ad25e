// Ray casts: the nearest hit with its exact point, normal and distance on every shape, placed,
// turned and scaled; triggers only when asked; odd rays; and moves made this frame.
#include <cmath>

#include "tests/runtime/physics_fixture.h"

namespace {

// One lane per shape along x, each 5 m down the z axis.
const char* const lanes_json = R"([
    {"id": "box", "transform": {"position": [0, 0, 5]}, "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
    {"id": "sphere", "transform": {"position": [10, 0, 5]}, "components": [{"type": "SphereCollider", "radius": 1}]},
    {"id": "capsule", "transform": {"position": [20, 0, 5]},
     "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 3}]},
    {"id": "diamond", "transform": {"position": [30, 0, 5], "euler": [0, 45, 0]}, "components": [{"type": "BoxCollider"}]},
    {"id": "big", "transform": {"position": [40, 0, 5], "scale": 2}},
    {"id": "scaled", "parent": "big", "components": [{"type": "SphereCollider", "radius": 0.5, "center": [0, 0, 0.5]}]},
    {"id": "parts", "transform": {"position": [50, 0, 5]},
     "components": [{"type": "RigidBody", "is_kinematic": true},
                    {"type": "SphereCollider", "radius": 0.5, "center": [0, 0, -1]},
                    {"type": "BoxCollider", "size": [1, 1, 1], "center": [0, 0, 1]}]}])";

// What one ray must hit. `direction` and `normal` may have any length, as the test normalizes
// both; `distance` is in metres along the ray, not in multiples of `direction`.
struct RayCase {
    const char* name;
    rt::Vec3 origin, direction;
    const char* object;
    float distance;
    rt::Vec3 normal;
};

class PhysicsRaycast : public test::PhysicsTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(PhysicsRaycast, HitsTheNearestColliderExactly) {
    const RayCase c = GetParam();
    ASSERT_TRUE(start(lanes_json));
    rt::RaycastHit hit;
    ASSERT_TRUE(rt::raycast(c.origin, c.direction, 100, hit));
    ASSERT_TRUE(hit.object);
    EXPECT_EQ(hit.object->name(), c.object);
    // The hit names its object twice, directly and through the collider, and the two must agree.
    EXPECT_EQ(&hit.collider->object(), hit.object.get());
    EXPECT_NEAR(hit.distance, c.distance, 1e-4);
    // The point is worked out from the ray and the distance, so a hit whose point and distance
    // disagree fails here even if one of them is right.
    const rt::Vec3 expected_point = c.origin + normalize(c.direction) * c.distance;
    EXPECT_NEAR(length(hit.point - expected_point), 0, 1e-4);
    EXPECT_NEAR(length(hit.normal - normalize(c.normal)), 0, 1e-4)
        << hit.normal.x << " " << hit.normal.y << " " << hit.normal.z;
}

// Half the diagonal of a unit square, 0.707. The diamond's front edge is this far before its
// centre, and its faces' normals have this value along x and z.
const float r2 = std::sqrt(0.5f);

// Off the sphere's centre by 0.6, the surface is √(1 − 0.36) = 0.8 before the centre, so the
// distance is 5 − 0.8 = 4.2. The capsule's height of 3 includes its caps, whose centres are at y =
// ±1: a ray at 1.3 is 0.3 above one, and √(0.25 − 0.09) = 0.4 gives 4.6. On the diamond, 0.2 to
// the side of the edge is 0.2 further along a 45° face. The parent's scale of 2 doubles both
// radius and centre offset.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PhysicsRaycast,
    ::testing::Values(RayCase{"box_front", {0, 0, 0}, {0, 0, 1}, "box", 4, {0, 0, -1}},
                      RayCase{"box_side", {5, 0.5f, 5}, {-2, 0, 0}, "box", 4, {1, 0, 0}},  // any length
                      RayCase{"box_top", {0.9f, 9, 4.1f}, {0, -1, 0}, "box", 8, {0, 1, 0}},
                      RayCase{"sphere_centre", {10, 0, 0}, {0, 0, 1}, "sphere", 4, {0, 0, -1}},
                      RayCase{"sphere_off_centre", {10.6f, 0, 0}, {0, 0, 1}, "sphere", 4.2f, {0.6f, 0, -0.8f}},
                      RayCase{"capsule_side", {20, 0.9f, 0}, {0, 0, 1}, "capsule", 4.5f, {0, 0, -1}},
                      RayCase{"capsule_cap", {20, 1.3f, 0}, {0, 0, 1}, "capsule", 4.6f, {0, 0.6f, -0.8f}},
                      RayCase{"capsule_end", {20, 9, 5}, {0, -1, 0}, "capsule", 7.5f, {0, 1, 0}},
                      RayCase{"turned_box", {30.2f, 0, 0}, {0, 0, 1}, "diamond", 5 - r2 + 0.2f, {r2, 0, -r2}},
                      RayCase{"scaled_sphere", {40, 0, 0}, {0, 0, 1}, "scaled", 5, {0, 0, -1}},  // centre 1, radius 1
                      RayCase{"body_front_part", {50, 0, 0}, {0, 0, 1}, "parts", 3.5f, {0, 0, -1}},
                      RayCase{"body_back_part", {50.2f, 0, 10}, {0, 0, -1}, "parts", 3.5f, {0, 0, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

class PhysicsRays : public test::PhysicsTest {};

// Both colliders belong to one body and one object, so the object's name cannot tell them apart.
// The colliders are compared by address: from the front the sphere comes first, from behind the
// box.
TEST_F(PhysicsRays, TheHitNamesTheColliderOfABodysPart) {
    ASSERT_TRUE(start(lanes_json));
    rt::RaycastHit hit;
    ASSERT_TRUE(rt::raycast({50, 0, 0}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.collider.get(), object("parts").get<rt::SphereCollider>());
    ASSERT_TRUE(rt::raycast({50, 0, 10}, {0, 0, -1}, 100, hit));
    EXPECT_EQ(hit.collider.get(), object("parts").get<rt::BoxCollider>());
}

TEST_F(PhysicsRays, TriggersAreSeenOnlyWhenAsked) {
    ASSERT_TRUE(start(R"([
        {"id": "wall", "transform": {"position": [0, 0, 5]}, "components": [{"type": "BoxCollider"}]},
        {"id": "zone", "transform": {"position": [0, 0, 2]}, "components": [{"type": "BoxCollider", "is_trigger": true}]}])"));
    rt::RaycastHit hit;
    // The zone stands in front of the wall, so reaching the wall means the ray went through the
    // trigger and did not stop at it or give up.
    ASSERT_TRUE(rt::raycast({}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.object->name(), "wall");
    // The fifth argument asks for triggers. The zone is then the nearest hit, with its face at 2 −
    // 0.5 = 1.5.
    ASSERT_TRUE(rt::raycast({}, {0, 0, 1}, 100, hit, true));
    EXPECT_EQ(hit.object->name(), "zone");
    EXPECT_NEAR(hit.distance, 1.5, 1e-5);
}

TEST_F(PhysicsRays, OddRays) {
    ASSERT_TRUE(start(R"([
        {"id": "near", "transform": {"position": [0, 0, 0]}, "components": [{"type": "BoxCollider"}]},
        {"id": "far", "transform": {"position": [0, 0, 5]}, "components": [{"type": "BoxCollider"}]}])"));
    rt::RaycastHit hit;
    // The near box's face is at z = −0.5, 1.5 m from the origin, so the two lengths lie just
    // either side of it.
    EXPECT_FALSE(rt::raycast({0, 0, -2}, {0, 0, 1}, 1.4f, hit));  // stops 0.1 m short
    EXPECT_TRUE(rt::raycast({0, 0, -2}, {0, 0, 1}, 1.6f, hit));
    // A zero vector cannot be normalized; the cast has to report a miss.
    EXPECT_FALSE(rt::raycast({0, 0, -2}, {0, 0, 0}, 10, hit));   // no direction
    EXPECT_FALSE(rt::raycast({0, 0, -2}, {0, 0, -1}, 10, hit));  // away from everything
    // Starting inside a collider: that one is not hit, the next one is.
    ASSERT_TRUE(rt::raycast({0, 0, 0}, {0, 0, 1}, 10, hit));
    EXPECT_EQ(hit.object->name(), "far");
    EXPECT_NEAR(hit.distance, 4.5, 1e-5);
}

// After the first two frames no frame is run, so each cast has to take in the transform changes
// made just before it.
TEST_F(PhysicsRays, SeeMovesMadeThisFrame) {
    ASSERT_TRUE(start(R"([
        {"id": "rig", "transform": {"position": [0, 0, 5]}},
        {"id": "target", "parent": "rig", "components": [{"type": "BoxCollider"}]}])"));
    frames(2);
    rt::RaycastHit hit;
    ASSERT_TRUE(rt::raycast({}, {0, 0, 1}, 100, hit));
    EXPECT_NEAR(hit.distance, 4.5, 1e-5);
    // With the rig at z = 5, a world position of 8 leaves the target at a local z of 3, which the
    // moves of the rig below rely on.
    object("target").set_world_position({0, 0, 8});  // the static collider itself
    ASSERT_TRUE(rt::raycast({}, {0, 0, 1}, 100, hit));
    EXPECT_NEAR(hit.distance, 7.5, 1e-5);
    // 2 + 3 puts the target back at z = 5. The collider's own transform was not touched, so the
    // change must reach it through its parent.
    object("rig").set_local_position({0, 0, 2});  // its parent: it keeps its local place
    ASSERT_TRUE(rt::raycast({}, {0, 0, 1}, 100, hit));
    EXPECT_NEAR(hit.distance, 4.5, 1e-5);
    // A quarter turn about y takes the local +z to the world's +x, so the target goes to (3, 0,
    // 2). The old ray finds nothing, and one along x from the rig meets its face at 3 − 0.5 = 2.5.
    object("rig").set_local_rotation(rt::from_euler_degrees({0, 90, 0}));  // swings it to x = 3
    EXPECT_FALSE(rt::raycast({}, {0, 0, 1}, 100, hit));
    ASSERT_TRUE(rt::raycast({0, 0, 2}, {1, 0, 0}, 100, hit));
    EXPECT_NEAR(hit.distance, 2.5, 1e-5);
}

}  // namespace

// A pointer-only collider is for the pointer's ray alone: balls, fast or slow, and triggers pass
// through it without an event, and other ray casts see past it.
TEST_F(PhysicsRays, APointerOnlyColliderIsSeenByThePointerAloneAndTouchesNothing) {
    // The button is 4 m wide and high, so it lies across the paths of all three moving bodies. The
    // fast ball covers 0.5 m a step, ten times the button's thickness, and uses continuous
    // collision, so its sweep has to ignore the button too.
    ASSERT_TRUE(start(R"([
        {"id": "button", "transform": {"position": [0, 0, 3]},
         "components": [{"type": "BoxCollider", "size": [4, 4, 0.05], "pointer_only": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "wall", "transform": {"position": [0, 0, 6]}, "components": [{"type": "BoxCollider", "size": [4, 4, 1]}]},
        {"id": "slow", "transform": {"position": [-1, 0, 2]},
         "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [0, 0, 2]},
                        {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "fast", "transform": {"position": [1, 0, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false, "continuous": true, "velocity": [0, 0, 25]},
                        {"type": "SphereCollider", "radius": 0.05}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "sensor", "transform": {"position": [0, 1.5, 2]},
         "components": [{"type": "RigidBody", "use_gravity": false, "velocity": [0, 0, 2]},
                        {"type": "SphereCollider", "radius": 0.1, "is_trigger": true}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    rt::RaycastHit hit;
    // Triggers are asked for here to show that a pointer-only collider does not count as one.
    ASSERT_TRUE(rt::raycast({0, 0, 0}, {0, 0, 1}, 100, hit, true));
    EXPECT_EQ(hit.object->name(), "wall") << "other ray casts pass it by, triggers asked for or not";
    // The sixth argument makes it the pointer's ray. Triggers are not asked for, and the button is
    // still found.
    ASSERT_TRUE(rt::raycast({0, 0, 0}, {0, 0, 1}, 100, hit, false, true));
    EXPECT_EQ(hit.object->name(), "button");

    // The slow ball and the sensor go from z = 2 to about 3.6 at 2 m/s, well past the button at 3.
    // The fast ball touches the wall's face at 5.5 after about 0.22 s.
    frames(40);  // 0.8 s: the slow ball and the sensor cross it, the fast one reaches the wall
    EXPECT_GT(object("slow").world_position().z, 3.3f) << "it stopped nothing";
    EXPECT_GT(object("sensor").world_position().z, 3.3f);
    // The recorders sit on both sides of each possible contact, so an event delivered to either
    // one would show.
    EXPECT_TRUE(recorder("button").notes.empty());
    EXPECT_TRUE(recorder("slow").notes.empty());
    EXPECT_TRUE(recorder("sensor").notes.empty());
    // Exactly one: the wall was hit and the button on the way to it was not. The check is fatal
    // because the next line reads the first note.
    ASSERT_EQ(recorder("fast").count("collision"), 1);
    EXPECT_EQ(recorder("fast").notes[0].other, "wall");
}
