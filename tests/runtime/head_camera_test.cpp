// The head camera follows the head: the scene's camera pose is the standing eye point, a head
// at rest sees the scene's view untouched, recentering brings that view back, and each scene's
// camera keeps its own eye point.
#include <gtest/gtest.h>

#include <string>

#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/pointer/pointer.h"
#include "runtime/vr/head_camera.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

using rt::Quat;
using rt::Vec3;
using rt::VrPose;
using test::expect_near;

// One scene and the eye point expected from it. The two vectors repeat by hand the numbers in the
// objects text, with zeros where it leaves a value out, so both must be changed together.
struct CameraCase {
    const char* what;
    const char* objects;  // the scene's objects: a camera "head", maybe under a rig
    Vec3 eye_position;    // the camera's pose in the scene, relative to its parent
    Vec3 eye_euler;
};

// The first camera has a turn of its own and no parent; the second has none but sits off centre in
// a turned rig. Between them they show a mix-up of eye, rig and head rotations.
const CameraCase camera_cases[] = {
    {"no rig", R"({"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0], "euler": [0, 30, 0]}})",
     {0, 1.7f, 0}, {0, 30, 0}},
    {"in a moved, turned rig",
     R"({"id": "rig", "transform": {"position": [10, 0, -2], "euler": [0, 90, 0]}},
        {"id": "head", "tag": "MainCamera", "parent": "rig", "transform": {"position": [0.2, 1.6, 0.1]}})",
     {0.2f, 1.6f, 0.1f}, {0, 0, 0}},
};

// The scene text has to be in place before the engine starts on scene 0. The result is the
// engine's own, for the caller to assert.
bool start(test::EngineHarness& h, const CameraCase& c) {
    h.content().scene_text(0, "fixture", std::string(R"({"objects": [)") + c.objects + "]}");
    return h.start(0);
}

// Directions are compared instead of quaternions because q and -q are the same rotation. Roll
// about the view axis does not show in this.
Vec3 forward(Quat q) { return q * Vec3{0, 0, 1}; }

TEST(HeadCamera, AHeadAtRestLeavesTheScenesViewUntouched) {
    for (const CameraCase& c : camera_cases) {
        SCOPED_TRACE(c.what);
        test::EngineHarness h;
        ASSERT_TRUE(start(h, c));
        rt::SceneObject* head = test::object_named("head");
        ASSERT_NE(head, nullptr);
        // Taken before the first frame, so the later comparison is with the pose as loaded and not
        // with one the head camera has already written.
        const Vec3 position = head->local_position();
        const Quat rotation = head->local_rotation();
        h.frames(5);
        EXPECT_EQ(rt::head_camera(), head);
        EXPECT_EQ(head->local_position(), position);  // exactly: not even rounded
        EXPECT_EQ(head->local_rotation(), rotation);
        // Writing back an equal pose would pass the two checks above; the stamp shows that no
        // write happened at all.
        EXPECT_EQ(head->transform_stamp(), 0u) << "a camera at rest was written";
        expect_near(rt::head_camera_eye_point().position, c.eye_position);
    }
}

TEST(HeadCamera, TheCameraIsTheEyePointMovedByTheHead) {
    for (const CameraCase& c : camera_cases) {
        SCOPED_TRACE(c.what);
        test::EngineHarness h;
        ASSERT_TRUE(start(h, c));
        rt::SceneObject* head = test::object_named("head");
        const Quat eye = rt::from_euler_degrees(c.eye_euler);
        // The head's offset is in the eye point's frame, so the eye rotation is applied to it
        // before adding. In the rig case that rotation is none, and the camera lands at 0.2 + 0.1,
        // 1.6 - 0.2, 0.1 + 0.3 = (0.3, 1.4, 0.4).
        const VrPose moved{{0.1f, -0.2f, 0.3f}, rt::from_euler_degrees({10, 90, 0})};
        h.input()->next.head = moved;
        h.frames(1);
        expect_near(head->local_position(), c.eye_position + eye * moved.position);
        expect_near(forward(head->local_rotation()), forward(eye * moved.rotation));
        // The world pose goes through the rig, as the controllers' poses do.
        expect_near(head->world_position(), rt::tracking_to_world({head->local_position(), {}}).position);

        h.input()->next.head = {};  // back at rest: exactly the eye point again
        h.frames(1);
        // Exact, so the eye point must be kept from the start: working it out from the moved pose
        // could leave a rounding error that grows over a session.
        EXPECT_EQ(head->local_position(), c.eye_position);
        expect_near(forward(head->local_rotation()), forward(eye));
    }
}

TEST(HeadCamera, RecenteringBringsTheScenesViewBack) {
    for (const CameraCase& c : camera_cases) {
        SCOPED_TRACE(c.what);
        test::EngineHarness h;
        ASSERT_TRUE(start(h, c));
        rt::SceneObject* head = test::object_named("head");
        const Quat eye = rt::from_euler_degrees(c.eye_euler);
        h.input()->next.head = {{0.5f, 0.1f, -0.4f}, rt::from_euler_degrees({0, -70, 0})};
        h.frames(1);
        // The head input stays as it was, displaced and turned by -70 degrees; only the reference
        // changes, and the next frame puts the camera back on the eye point.
        rt::vr().recenter();
        h.frames(1);
        expect_near(head->local_position(), c.eye_position);
        expect_near(forward(head->local_rotation()), forward(eye));
        // Recentering keeps the tilt: only the facing is made straight ahead.
        h.input()->next.head.rotation = rt::from_euler_degrees({20, -70, 0});
        h.frames(1);
        // The raw pose still has its yaw of -70. Recentering takes that away and leaves the 20
        // degrees of pitch, applied on top of the eye rotation.
        expect_near(forward(head->local_rotation()), forward(eye * rt::from_euler_degrees({20, 0, 0})));
    }
}

TEST(HeadCamera, EachScenesCameraHasItsOwnEyePoint) {
    test::EngineHarness h;
    h.content().scene_text(0, "first", R"({"objects": [{"id": "head", "tag": "MainCamera",
        "transform": {"position": [0, 1.7, 0]}}]})");
    h.content().scene_text(1, "second", R"({"objects": [{"id": "other", "tag": "MainCamera",
        "transform": {"position": [2, 1.5, 3], "euler": [0, 180, 0]}}]})");
    ASSERT_TRUE(h.start(0));
    // The raised head is kept through the scene change, so each camera must add the same 0.1 to
    // its own height: 1.7 becomes 1.8 in the first scene and 1.5 becomes 1.6 in the second.
    h.input()->next.head.position = {0, 0.1f, 0};
    h.frames(2);
    expect_near(test::object_named("head")->local_position(), {0, 1.8f, 0});
    rt::scenes().load(1);
    // Leaves frames for the load to finish and for the new camera to be posed.
    h.frames(3);
    rt::SceneObject* other = test::object_named("other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(rt::head_camera(), other);
    // An eye point carried over from the first scene would give (0, 1.8, 0) here.
    expect_near(other->local_position(), {2, 1.6f, 3});
    expect_near(forward(other->local_rotation()), {0, 0, -1});
}

TEST(HeadCamera, WithoutACameraNothingMovesAndNothingBreaks) {
    test::EngineHarness h;
    h.content().scene_text(0, "empty", R"({"objects": [{"id": "thing", "transform": {"position": [1, 2, 3]}}]})");
    ASSERT_TRUE(h.start(0));
    // A head pose away from rest, so that applying it to the wrong object would show in the
    // position checked below.
    h.input()->next.head = {{1, 1, 1}, rt::from_euler_degrees({0, 45, 0})};
    h.frames(2);
    EXPECT_EQ(rt::head_camera(), nullptr);
    // With no camera the eye point is the default pose, not the last one known.
    EXPECT_EQ(rt::head_camera_eye_point(), VrPose{});
    EXPECT_EQ(test::object_named("thing")->local_position(), (Vec3{1, 2, 3}));
}

TEST(HeadCamera, ASceneWithoutOneIsSearchedOnlyWhenItsObjectsChange) {
    // Each way a head camera can come and go; the frames between make no search by tag.
    struct Case {
        const char* what;
        // Plain function pointers, so the lambdas can capture nothing and get the objects as
        // arguments. The camera starts inactive at the top level; leave must undo whatever its
        // appear relied on.
        void (*appear)(rt::SceneObject& camera, rt::SceneObject& rig, rt::SceneObject& off);
        void (*leave)(rt::SceneObject& camera, rt::SceneObject& rig, rt::SceneObject& off);
    };
    const Case cases[] = {
        {"its own flag", [](auto& camera, auto&, auto&) { camera.set_active(true); },
         [](auto& camera, auto&, auto&) { camera.set_active(false); }},
        {"its parent's flag",
         [](auto& camera, auto& rig, auto&) {
             // The camera's own flag goes on first and the rig's goes off before the two are
             // joined, so the last call, on the parent alone, is what makes the camera appear.
             camera.set_active(true);
             rig.set_active(false);
             camera.set_parent(&rig);
             rig.set_active(true);
         },
         [](auto&, auto& rig, auto&) { rig.set_active(false); }},
        {"out from under an inactive parent",
         [](auto& camera, auto&, auto& off) {
             // Under the inactive parent the camera's own flag is not enough; moving it to the top
             // level is the change being tested.
             camera.set_parent(&off);
             camera.set_active(true);
             camera.set_parent(nullptr);
         },
         [](auto& camera, auto&, auto& off) { camera.set_parent(&off); }},
        {"its tag",
         [](auto& camera, auto&, auto&) {
             // The tag is removed before activation, so that becoming active does not already make
             // it the head camera and only the tag change counts.
             camera.set_tag("Untagged");
             camera.set_active(true);
             camera.set_tag("MainCamera");
         },
         [](auto& camera, auto&, auto&) { camera.set_tag("Untagged"); }},
        {"made and destroyed at run time",
         [](auto& camera, auto&, auto&) {
             rt::SceneObject& made = rt::world().create_object("made");
             made.set_tag("MainCamera");
             made.set_parent(camera.parent());
         },
         [](auto&, auto&, auto&) {
             // Looked up by name again, because a lambda without captures cannot keep the
             // reference from appear.
             if (rt::SceneObject* made = test::object_named("made")) rt::destroy(*made);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineHarness h;
        h.content().scene_text(0, "no camera", R"({"objects": [
            {"id": "rig", "transform": {"position": [5, 0, 0]}},
            {"id": "off", "active": false},
            {"id": "head", "tag": "MainCamera", "active": false, "transform": {"position": [0, 1.7, 0]}}]})");
        ASSERT_TRUE(h.start(0));
        rt::SceneObject& camera = *test::object_named("head");
        rt::SceneObject& rig = *test::object_named("rig");
        rt::SceneObject& off = *test::object_named("off");
        const rt::World& world = rt::world();
        // Lets the first searches happen before the count is taken; from there on the number must
        // stand still.
        h.frames(2);
        ASSERT_EQ(rt::head_camera(), nullptr);
        const uint64_t searches = world.tag_searches();
        h.frames(50);
        EXPECT_EQ(world.tag_searches(), searches) << "a scene without a camera was searched every frame";

        c.appear(camera, rig, off);
        h.frames(1);
        rt::SceneObject* found = rt::head_camera();
        ASSERT_NE(found, nullptr);
        // The tag is checked rather than identity with camera, since the run-time case finds a
        // different object.
        EXPECT_TRUE(found->compare_tag("MainCamera"));
        // This is the rig in the parent case and null in the others, where the camera has no
        // parent.
        EXPECT_EQ(rt::tracking_origin(), found->parent());
        const uint64_t while_found = world.tag_searches();
        h.frames(50);
        EXPECT_EQ(world.tag_searches(), while_found) << "the camera found was searched for again";

        c.leave(camera, rig, off);
        h.frames(1);
        EXPECT_EQ(rt::head_camera(), nullptr);
        // The origin goes with the camera, even where the rig itself still exists.
        EXPECT_EQ(rt::tracking_origin(), nullptr);
        const uint64_t gone = world.tag_searches();
        h.frames(50);
        // Losing a camera may cost a search, but the frames after it must not keep looking.
        EXPECT_EQ(world.tag_searches(), gone);
    }
}

}  // namespace
