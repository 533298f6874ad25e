// The physics components: their scene-file fields, which colliders belong to a body, scale,
// and that whatever is disabled, inactive or destroyed takes no part.
#include "tests/runtime/physics_fixture.h"

namespace {

// Loads small scenes, steps the physics and checks which colliders hold bodies up, raise events or
// stop rays. Tests read settings back from the components, or change them between steps and look
// at the outcome through object positions, raycasts and the notes kept by PhysicsRecorder
// behaviours. start has to succeed before objects, parts or recorders are looked up. Several
// raycasts follow a change with no frame between, so they also prove that the change applies
// without waiting for a step.
class PhysicsParts : public test::PhysicsTest {};

TEST_F(PhysicsParts, SceneFileFieldsReachTheComponents) {
    ASSERT_TRUE(start(R"([
        {"id": "a", "components": [
            {"type": "RigidBody", "mass": 2.5, "drag": 0.5, "angular_drag": 0.25, "use_gravity": false,
             "is_kinematic": true, "continuous": true, "velocity": [1, 2, 3], "angular_velocity": [4, 5, 6]},
            {"type": "BoxCollider", "center": [0, 1, 0], "size": [1, 2, 3], "enabled": false, "is_trigger": true,
             "bounce": 0.7, "friction": 0.1},
            {"type": "SphereCollider", "radius": 0.3, "bounce": 0.2},
            {"type": "CapsuleCollider", "radius": 0.2, "height": 1.5, "friction": 0.9}]}])"));
    const rt::RigidBody& r = body("a");
    EXPECT_EQ(r.mass(), 2.5f);
    EXPECT_EQ(r.drag(), 0.5f);
    EXPECT_EQ(r.angular_drag(), 0.25f);
    EXPECT_FALSE(r.use_gravity());
    EXPECT_TRUE(r.is_kinematic());
    EXPECT_TRUE(r.continuous());
    EXPECT_EQ(r.velocity(), (rt::Vec3{1, 2, 3}));  // kept while kinematic
    EXPECT_EQ(r.angular_velocity(), (rt::Vec3{4, 5, 6}));
    const auto& box = part<rt::BoxCollider>("a");
    EXPECT_EQ(box.center(), (rt::Vec3{0, 1, 0}));
    EXPECT_EQ(box.size(), (rt::Vec3{1, 2, 3}));
    EXPECT_FALSE(box.enabled());
    EXPECT_TRUE(box.is_trigger());
    EXPECT_EQ(box.bounce(), 0.7f);
    EXPECT_EQ(box.friction(), 0.1f);
    // The object is active, so it is the "enabled": false in the file that keeps this box out.
    EXPECT_FALSE(box.takes_part());
    const auto& sphere = part<rt::SphereCollider>("a");
    EXPECT_EQ(sphere.radius(), 0.3f);
    EXPECT_EQ(sphere.bounce(), 0.2f);
    EXPECT_EQ(sphere.friction(), 0.6f);  // the default
    const auto& capsule = part<rt::CapsuleCollider>("a");
    EXPECT_EQ(capsule.radius(), 0.2f);
    EXPECT_EQ(capsule.height(), 1.5f);
    EXPECT_EQ(capsule.friction(), 0.9f);
    // Colliders on one object share its body, whatever their shape.
    EXPECT_EQ(sphere.attached_body(), &r);
}

TEST_F(PhysicsParts, AWrongValueIsRefusedNamingTheField) {
    h.content().scene_text(0, "bad", R"({"objects": [{"id": "a", "components": [{"type": "RigidBody", "mass": "heavy"}]}]})");
    ASSERT_FALSE(h.start(0, 50));
    EXPECT_NE(h.engine().error().find("mass"), std::string::npos) << h.engine().error();
}

TEST_F(PhysicsParts, CollidersBelongToTheBodyOnTheirOwnObjectOnly) {
    ASSERT_TRUE(start(R"([
        {"id": "ball", "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}]},
        {"id": "fin", "parent": "ball", "transform": {"position": [0, 0, 5]}, "components": [{"type": "BoxCollider"}]}])"));
    EXPECT_EQ(part<rt::SphereCollider>("ball").attached_body(), &body("ball"));
    EXPECT_EQ(part<rt::BoxCollider>("fin").attached_body(), nullptr);  // static, follows its object
    frames(10);
    const float y = object("ball").world_position().y;
    // The fall must be clear before the ray below is cast, or a box left at its loaded height
    // could pass for one that followed.
    ASSERT_LT(y, -0.1f);
    frames(1);  // the static child is re-placed where its parent fell to at the next step
    rt::RaycastHit hit;
    // The ray goes down at z = 5, well away from the ball at z = 0, so only the fin can be hit.
    ASSERT_TRUE(rt::raycast({0, 10, 5}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(hit.object->name(), "fin");
    EXPECT_NEAR(hit.point.y, object("fin").world_position().y + 0.5f, 1e-4);
}

TEST_F(PhysicsParts, PartsAddedAndChangedAtRunTimeTakeEffectAtOnce) {
    ASSERT_TRUE(start(R"([
        {"id": "floor", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [4, 1, 4]}],
         "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0, 0.5, 0]}, "components": [{"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    frames(10);
    EXPECT_EQ(object("ball").world_position().y, 0.5f);  // static so far
    // The collider was loaded without a body and must be taken over by the new one at once, before
    // any step runs.
    rt::RigidBody& ball = object("ball").add<rt::RigidBody>();
    EXPECT_EQ(part<rt::SphereCollider>("ball").attached_body(), &ball);
    // At 0.02 s a step this is 0.6 s; the 0.4 m drop from 0.5 to 0.1 takes about 0.29 s, which
    // leaves time to settle.
    frames(30);
    EXPECT_NEAR(object("ball").world_position().y, 0.1, 0.01);  // fell and landed
    EXPECT_EQ(recorder("ball").count("collision", "floor"), 1);

    part<rt::BoxCollider>("floor").set_trigger(true);  // now it lets the ball through, and says so
    frames(30);
    // Free fall for 0.6 s is about 1.8 m, so a ball that starts at 0.1 ends well under -1 unless
    // something still holds it.
    EXPECT_LT(object("ball").world_position().y, -1);
    EXPECT_EQ(recorder("ball").count("enter", "floor"), 1);
    EXPECT_EQ(recorder("floor").count("enter", "ball"), 1);
}

TEST_F(PhysicsParts, ShapesFollowTheirSettingsAndTheWorldScale) {
    ASSERT_TRUE(start(R"([
        {"id": "stretch", "transform": {"position": [0, 0, 5], "scale": [1, 3, 1]}},
        {"id": "egg", "parent": "stretch", "components": [{"type": "SphereCollider", "radius": 0.5}]}])"));
    rt::RaycastHit hit;
    ASSERT_TRUE(rt::raycast({0, 10, 5}, {0, -1, 0}, 100, hit));
    // The radius becomes 0.5 × 3 = 1.5, though the ray comes down along y and the other two axes
    // have scale 1.
    EXPECT_NEAR(hit.distance, 10 - 1.5f, 1e-4);  // the largest axis scales a sphere
    object("stretch").set_local_scale({2, 2, 2});
    ASSERT_TRUE(rt::raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    // Scale 2 makes the radius 1 around z = 5, so the near side is at 4.
    EXPECT_NEAR(hit.distance, 4, 1e-4);
    part<rt::SphereCollider>("egg").set_radius(1);
    ASSERT_TRUE(rt::raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    // The radius is now 1 × 2 = 2, and 5 - 2 = 3.
    EXPECT_NEAR(hit.distance, 3, 1e-4);
    part<rt::SphereCollider>("egg").set_center({0, 0, 0.5f});  // scaled too: 1 m nearer the far side
    ASSERT_TRUE(rt::raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    // The centre moves by 0.5 × 2 = 1 to z = 6, and 6 - 2 = 4.
    EXPECT_NEAR(hit.distance, 4, 1e-4);
}

// Each case stops the floor from taking part in its own way; the ball must then fall through
// it and nothing may be raised.
struct AbsentCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Runs once on the loaded floor, before the first step. A plain function pointer, so the
    // lambdas given here cannot capture.
    void (*apply)(rt::SceneObject& floor);
};

// Joins the physics fixture to the case parameter; each case gets a fresh fixture and so its own
// loaded scene.
class PhysicsAbsent : public test::PhysicsTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(PhysicsAbsent, TakesNoPartAndRaisesNothing) {
    ASSERT_TRUE(start(R"([
        {"id": "holder"},
        {"id": "floor", "parent": "holder", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [4, 1, 4]}], "behaviours": [{"type": "PhysicsRecorder"}]},
        {"id": "ball", "transform": {"position": [0, 0.5, 0]},
         "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "PhysicsRecorder"}]}])"));
    // Applied before any step, so the ball and the floor have never touched and no earlier contact
    // can leave a note.
    GetParam().apply(object("floor"));
    rt::RaycastHit hit;
    // At x = 1, z = 1 the ray passes beside the ball but over the 4 × 4 m floor. It reaches from y
    // = 5 down to -3, so it would meet the floor's top at 0 if the floor still took part.
    EXPECT_FALSE(rt::raycast({1, 5, 1}, {0, -1, 0}, 8, hit));
    frames(40);
    EXPECT_LT(object("ball").world_position().y, -1);
    EXPECT_EQ(recorder("ball").notes.size(), 0u);
    // In the "destroyed" case there may be no floor left to find, so its notes are read only if
    // the lookup succeeds.
    if (rt::SceneObject* floor = test::object_named("floor")) {
        EXPECT_EQ(floor->get<test::PhysicsRecorder>()->notes.size(), 0u);
    }
}

// Four ways out: the collider's own switch, its object, the object above it, and removal.
// "parent_inactive" relies on the scene placing the floor under "holder", since parent() is used
// unchecked.
INSTANTIATE_TEST_SUITE_P(
    Ways, PhysicsAbsent,
    ::testing::Values(AbsentCase{"disabled", [](rt::SceneObject& o) { o.get<rt::BoxCollider>()->set_enabled(false); }},
                      AbsentCase{"inactive", [](rt::SceneObject& o) { o.set_active(false); }},
                      AbsentCase{"parent_inactive", [](rt::SceneObject& o) { o.parent()->set_active(false); }},
                      AbsentCase{"destroyed", [](rt::SceneObject& o) { rt::destroy(o); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsParts, BackOnAgainItTakesPartAgain) {
    ASSERT_TRUE(start(R"([
        {"id": "floor", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"id": "ball", "transform": {"position": [0, 0.5, 0]},
         "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}]}])"));
    object("floor").set_active(false);
    object("ball").set_active(false);
    frames(10);
    object("floor").set_active(true);
    object("ball").set_active(true);
    // Off and on again with no step between must leave the floor taking part, just as if nothing
    // had happened.
    part<rt::BoxCollider>("floor").set_enabled(false);
    part<rt::BoxCollider>("floor").set_enabled(true);
    EXPECT_EQ(object("ball").world_position().y, 0.5f);  // inactive bodies do not move
    // 60 steps are 1.2 s, enough to fall about 7 m, so resting at 0.1 shows that both the ball's
    // body and the floor's collider are back.
    frames(60);
    EXPECT_NEAR(object("ball").world_position().y, 0.1, 0.01);
}

}  // namespace
