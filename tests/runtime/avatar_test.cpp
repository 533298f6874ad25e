// The platform's avatars: nothing shows without a user; the look is built once and posed from
// the driver's frame every update, in the space its anchor gives; first-person avatars hide
// what would fill the view; the models it wears bind their skins to the joints it turns, and
// a model without those joints is refused at load; steady frames with an avatar allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "runtime/base/log.h"
#include "runtime/object/world.h"
#include "runtime/platform/avatar.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/support/expect_math.h"
#include "tests/support/gltf_builder.h"
#include "tests/support/heap/heap_counter.h"
#include "tests/support/test_engine.h"

namespace {

using rt::AvatarFinger;
using rt::Hand;
using rt::Vec3;

// A driver whose frame the test writes; counts the updates it is asked for.
class Test_Avatar_Driver : public rt::AvatarDriver {
public:
    // The value stays from frame to frame, so a test writes just the fields it cares about and the
    // others keep what start() or an earlier step gave them. A write shows at the next
    // UpdateTransforms, not at once.
    rt::AvatarPoseFrame next;
    int updates = 0;
    // The copy into current_pose has to come before update_transforms_from_pose, which is handed
    // no frame and works from the driver's own state. In the other order the avatar would show
    // each change one update late.
    void UpdateTransforms(rt::Avatar& avatar) override {
        ++updates;
        current_pose = next;
        update_transforms_from_pose(avatar);
    }
};
// Registers the driver under the string that start() writes as the behaviour's "type", so the two
// must stay the same for the scene text to find it.
const rt::Registration<Test_Avatar_Driver> test_driver("Test_Avatar_Driver");

// The game's own avatar models (made by the build into content/models) into a test's content.
void copy_avatar_models(test::TestContent& content) {
    // RIFFBALL_SOURCE_DIR has to be defined by the build. The copy_file form used here takes no
    // error code, so a model that has not been built ends the calling test with an exception.
    const std::filesystem::path from = std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content" / "models";
    std::filesystem::create_directories(content.dir() / "models");
    for (const char* name : {"avatar_head", "avatar_hand_left", "avatar_hand_right"})
        std::filesystem::copy_file(from / (std::string(name) + ".glb"), content.dir() / "models" / (std::string(name) + ".glb"),
                                   std::filesystem::copy_options::overwrite_existing);
}

// Starts with a comma because it is pasted in after other fields of an Avatar component, whose
// "type" always comes first.
constexpr const char* wearing_models =
    R"(, "head_model": "avatar_head", "left_hand_model": "avatar_hand_left", "right_hand_model": "avatar_hand_right")";

class AvatarTest : public ::testing::Test {
protected:
    // The player's rig (turned and moved) with the head camera, and one avatar.
    void start(const std::string& avatar_fields, const std::string& more = "") {
        // avatar_fields lands inside the Avatar component and `more` after the last object of the
        // list, so either one must begin with a comma when it is not empty. The rig is both moved
        // and turned by 90 degrees, and the avatar stands elsewhere at x = -3, so a pose applied
        // in the wrong space gives a visibly different position.
        h.content().scene_text(0, "avatar", R"({"objects": [
            {"id": "rig", "transform": {"position": [1, 0, 2], "euler": [0, 90, 0]}},
            {"id": "head", "tag": "MainCamera", "parent": "rig", "transform": {"position": [0, 1.7, 0]}},
            {"id": "avatar", "transform": {"position": [-3, 0, 0]},
             "components": [{"type": "Avatar")" + avatar_fields + R"(}],
             "behaviours": [{"type": "Test_Avatar_Driver"}]})" + more + "]}");
        // The scene's objects exist from here on, which is why the driver's first frame is filled
        // in below and not earlier. A failed ASSERT leaves start() but not the test that called
        // it.
        ASSERT_TRUE(h.start(0));
        // A hand whose controller is not active is hidden, so both are switched on for tests that
        // look at hands.
        driver().next.left_controller.active = driver().next.right_controller.active = true;
        driver().next.left_hand_position = {-0.2f, 1.2f, 0.3f};
        driver().next.right_hand_position = {0.2f, 1.2f, 0.3f};
    }
    // Found by name at every call and dereferenced without a check, so this and driver() may be
    // used only after start() has loaded the scene.
    rt::Avatar& avatar() { return *test::object_named("avatar")->get<rt::Avatar>(); }
    Test_Avatar_Driver& driver() { return *test::object_named("avatar")->get<Test_Avatar_Driver>(); }
    // gtest makes a new fixture for each test, so content, engine and scene are not shared between
    // tests.
    test::EngineHarness h;
};

// The user ID is a text that must read as a whole positive number. The bad ones cover letters,
// digits followed by letters, a minus sign, zero, and a number too large for 64 bits.
TEST_F(AvatarTest, WithoutAUserNothingShowsAndATextThatIsNoIdIsReportedOnce) {
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    start("");
    h.frames(3);
    EXPECT_FALSE(avatar().shown());
    // The empty ID is the ordinary "no user" state: it builds no objects and, as the count of
    // warnings below shows, is not reported.
    EXPECT_EQ(avatar().head(), nullptr) << "nothing is built for nobody";
    for (const char* bad : {"Player", "12ab", "-5", "0", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        avatar().user_id = bad;
        // Two frames for each bad text, so a warning repeated every frame would make the total 10
        // instead of 5.
        h.frames(2);
        EXPECT_FALSE(avatar().shown());
    }
    rt::set_log_to_stderr(true);
    EXPECT_EQ(log.count(rt::LogLevel::warning), 5) << "one warning per text, not per frame";
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "\"12ab\" is not a platform user ID"));
    // A good ID after bad ones must recover within one frame, without a reload of the scene.
    avatar().user_id = "12";
    h.frames(1);
    EXPECT_TRUE(avatar().shown());
    EXPECT_EQ(avatar().shown_user(), 12u);
    // Taking the user away hides the look but does not destroy it: head() was null before the
    // first good ID and is still an object here, just inactive. That is why the last line may
    // dereference it.
    avatar().user_id = "";
    h.frames(1);
    EXPECT_FALSE(avatar().shown());
    EXPECT_FALSE(avatar().head()->active_in_hierarchy());
}

// Without an "anchor" field the pose is relative to the avatar's own object, so the rig's place
// and turn must not show in the results.
TEST_F(AvatarTest, TheDriverPosesTheHeadAndHandsInTheAvatarsOwnSpace) {
    start(R"(, "user_id": "5")");
    driver().next.head_position = {0, 0.1f, 0};
    driver().next.head_rotation = rt::angle_axis(0.4f, {0, 1, 0});
    driver().next.right_hand_rotation = rt::angle_axis(-0.3f, {1, 0, 0});
    h.frames(2);
    EXPECT_GE(driver().updates, 2) << "asked once a frame";
    // The avatar object is not rotated or scaled, so adding the local offset to its position is
    // enough. The head's height is the camera's 1.7 plus the 0.1 in head_position, which makes
    // 1.8.
    const rt::SceneObject& avatar_object = *test::object_named("avatar");
    // A head at the origin stands at the head camera's eye point.
    test::expect_near(avatar().head()->world_position(), avatar_object.world_position() + Vec3{0, 1.8f, 0});
    // Hand positions are taken as they are, without the eye height that is added for the head: 1.2
    // in the frame is 1.2 above the avatar.
    test::expect_near(avatar().hand(Hand::right)->world_position(), avatar_object.world_position() + Vec3{0.2f, 1.2f, 0.3f});
    // The frame the avatar reports as applied must equal the driver's own, which shows that it
    // took the latest one.
    EXPECT_EQ(avatar().applied_pose(), driver().pose_frame());
    // A disabled driver is not asked: the avatar holds its last pose.
    driver().set_enabled(false);
    // The count is read after disabling, and the new hand position is far from the old one, so
    // either a further update or a pose taken from `next` would be noticed.
    const int asked = driver().updates;
    driver().next.right_hand_position = {5, 5, 5};
    h.frames(3);
    EXPECT_EQ(driver().updates, asked);
    test::expect_near(avatar().hand(Hand::right)->local_position(), {0.2f, 1.2f, 0.3f});
}

// The rig is the parent of the main camera and plays the tracking origin here. Expected places
// come from its transform_point, so its 90 degree turn counts as well as its position; the avatar
// object's own place at x = -3 must have no effect.
TEST_F(AvatarTest, AnAvatarInTrackingSpaceHasItsHandsWhereThePlayerHoldsTheControllers) {
    start(R"(, "user_id": "5", "anchor": "tracking_origin")");
    h.frames(2);
    const rt::SceneObject& rig = *test::object_named("rig");
    test::expect_near(avatar().hand(Hand::right)->world_position(), rig.transform_point({0.2f, 1.2f, 0.3f}));
    // The anchor is followed every frame, not read once when the avatar is built. The reference
    // `rig` sees the move, so the expected point below is worked out again from the new place.
    test::object_named("rig")->set_world_position({4, 0, 4});
    h.frames(1);
    test::expect_near(avatar().hand(Hand::right)->world_position(), rig.transform_point({0.2f, 1.2f, 0.3f}));
}

// The anchor starts inactive, and an inactive object does not count as an anchor even though its
// tag matches. Switching it on and off must show and hide the avatar within one frame.
TEST_F(AvatarTest, AnAvatarOnATaggedAnchorShowsOnlyWhileOneIsThereMirroredByItsScale) {
    start(R"(, "user_id": "5", "anchor": "tagged", "anchor_tag": "mirror")",
          R"(, {"id": "mirror", "tag": "mirror", "active": false, "transform": {"position": [0, 0, 3], "scale": [1, 1, -1]}})");
    h.frames(2);
    EXPECT_FALSE(avatar().shown()) << "no anchor in the scene";
    test::object_named("mirror")->set_active(true);
    h.frames(1);
    ASSERT_TRUE(avatar().shown());
    // The image stands at the mirror, its front (+z) turned towards the player.
    test::expect_near(avatar().hand(Hand::right)->world_position(), {0.2f, 1.2f, 2.7f});
    // The anchor's scale of -1 on z turns the hand's z of 0.3 into 3 - 0.3 = 2.7, while x and y
    // pass through. The head is at z = 0 in the pose, so it lands in the mirror's plane at 3.
    test::expect_near(avatar().head()->world_position(), {0, 1.7f, 3});
    test::object_named("mirror")->set_active(false);
    h.frames(1);
    EXPECT_FALSE(avatar().shown());
}

// active_self is checked rather than the state in the hierarchy, because parts are hidden one by
// one while the avatar as a whole stays shown.
TEST_F(AvatarTest, AFirstPersonAvatarHidesItsHeadAndAHandAtTheEye) {
    start(R"(, "user_id": "5", "first_person": true)");
    h.frames(2);
    EXPECT_FALSE(avatar().head()->active_self());
    EXPECT_TRUE(avatar().hand(Hand::right)->active_self());
    // The eye is at (0, 1.7, 0), so this hand is about 0.07 away from it, against about 0.62 for
    // the position start() gave. The left hand stays where it was and must stay visible.
    driver().next.right_hand_position = {0.05f, 1.7f, 0.05f};  // at the eye, as the desktop holds it
    h.frames(1);
    EXPECT_FALSE(avatar().hand(Hand::right)->active_self());
    EXPECT_TRUE(avatar().hand(Hand::left)->active_self());
    // The hand is still at the eye, so its return shows that hiding by distance belongs to
    // first-person avatars alone.
    avatar().first_person = false;
    h.frames(1);
    EXPECT_TRUE(avatar().head()->active_self());
    EXPECT_TRUE(avatar().hand(Hand::right)->active_self());
    // Hiding a hand for an inactive controller does not depend on first_person, which is off by
    // now.
    driver().next.left_controller.active = false;
    h.frames(1);
    EXPECT_FALSE(avatar().hand(Hand::left)->active_self()) << "a controller that is not active";
}

TEST_F(AvatarTest, TheFingersFollowTheControllerPose) {
    start(R"(, "user_id": "5")");
    // Expected curls run from 0 for a straight finger to 1 for a closed one. The index finger goes
    // from 0 when pointing, through 0.25 when merely resting on the trigger, to the trigger's own
    // value in the half pull (0.5). The grip drives the middle finger, so hand_trigger = 1 gives
    // 1.
    struct Case {
        const char* what;
        rt::AvatarControllerPose pose;
        // A remote has its own mapping: with no grip set in the pose its middle finger is still
        // expected at 0.8, and button one, not a trigger value, closes the index finger.
        bool remotes;
        float thumb, index, middle;
    } cases[] = {
        {"resting: finger on the trigger, thumb on the rest",
         {.touches = rt::avatar_touch_index | rt::avatar_touch_thumb_rest, .active = true}, false, 0.8f, 0.25f, 0},
        {"pointing, thumb up", {.touches = rt::avatar_touch_pointing | rt::avatar_touch_thumb_up, .active = true}, false,
         0, 0, 0},
        {"half a pull and a fist", {.touches = rt::avatar_touch_index, .index_trigger = 0.5f, .hand_trigger = 1, .active = true},
         false, 0.6f, 0.5f, 1},
        {"a face button pressed", {.buttons = rt::avatar_button_two, .touches = rt::avatar_touch_two | rt::avatar_touch_thumb_up,
                                   .active = true},
         false, 1, 0.15f, 0},
        {"a remote, trigger held", {.buttons = rt::avatar_button_one, .active = true}, true, 0.4f, 1, 0.8f},
        {"a remote, thumb on the pad", {.touches = rt::avatar_touch_one, .active = true}, true, 0.85f, 0.35f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind of controller comes from the input device, not from the driver's frame, so it
        // has to be set next to the pose for the right mapping to apply.
        h.input()->next.active = c.remotes ? rt::right_tracked_remote : rt::right_hand_controller;
        // Replaces the whole pose, so no touch or trigger value from the case before leaks into
        // this one.
        driver().next.right_controller = c.pose;
        h.frames(2);
        EXPECT_FLOAT_EQ(avatar().finger_curl(Hand::right, AvatarFinger::thumb), c.thumb);
        EXPECT_FLOAT_EQ(avatar().finger_curl(Hand::right, AvatarFinger::index), c.index);
        EXPECT_FLOAT_EQ(avatar().finger_curl(Hand::right, AvatarFinger::middle), c.middle);
        // Middle and pinky move together, so one expected column serves both.
        EXPECT_FLOAT_EQ(avatar().finger_curl(Hand::right, AvatarFinger::pinky), c.middle);
    }
}

TEST_F(AvatarTest, TheModelsItWearsFollowTheJointsItTurns) {
    // The models must be in the content folder before start(), because the avatar's models are
    // loaded and checked while the scene loads.
    copy_avatar_models(h.content());
    start(std::string(R"(, "user_id": "5")") + wearing_models);
    h.frames(1);
    const rt::SkinnedMeshRenderer* head = avatar().head()->get<rt::SkinnedMeshRenderer>();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->model.name, "avatar_head");
    for (Hand side : {Hand::left, Hand::right}) {
        SCOPED_TRACE(side == Hand::left ? "left" : "right");
        const rt::SkinnedMeshRenderer* hand = avatar().hand(side)->get<rt::SkinnedMeshRenderer>();
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(hand->model.name, side == Hand::left ? "avatar_hand_left" : "avatar_hand_right");
        // Skinning looks bones up by joint index, so the list needs one entry for every joint of
        // the model, and the loop below wants none of them empty.
        ASSERT_EQ(hand->bones.size(), hand->model->joint_count);
        for (const auto& bone : hand->bones) EXPECT_TRUE(bone);
        // Each finger joint the avatar turns is the bone of the model's joint of that name.
        for (AvatarFinger f : {AvatarFinger::thumb, AvatarFinger::index, AvatarFinger::pinky})
            for (int j = 0; j < 3; ++j) {
                // The path goes from finger and joint number to a name, from the name to a node in
                // the model, and from the node to its slot in the skin. Comparing pointers at the
                // end shows that the renderer is bound to the very object the avatar turns, not to
                // another of the same name.
                rt::SceneObject* joint = avatar().finger_joint(side, f, j);
                ASSERT_NE(joint, nullptr);
                EXPECT_EQ(joint->name(), rt::avatar_finger_joint_name(f, j));
                const int node = hand->model->find_node(joint->name());
                EXPECT_EQ(hand->bones[static_cast<size_t>(hand->model->joint_of_node(node))].get(), joint);
            }
    }
    // Open, then a fist: the middle finger's joints turn about x by the curl, tips down.
    driver().next.right_controller = {.touches = rt::avatar_touch_pointing | rt::avatar_touch_thumb_up, .active = true};
    h.frames(1);
    // With the finger open this joint must leave +z where it is, which fixes +z as the direction a
    // straight finger points and gives the fist below its reference.
    const rt::Quat open = avatar().finger_joint(Hand::right, AvatarFinger::middle, 1)->local_rotation();
    test::expect_near(open * Vec3{0, 0, 1}, {0, 0, 1});
    driver().next.right_controller = {.touches = rt::avatar_touch_index, .index_trigger = 1, .hand_trigger = 1, .active = true};
    h.frames(1);
    // Joint 2 is the last one, so its parent is joint 1, the one measured. Using the parent's
    // local rotation leaves out the bend of joint 0: y below -0.9 means that this joint alone
    // turns +z down by more than about 64 degrees.
    const rt::SceneObject& tip = *avatar().finger_joint(Hand::right, AvatarFinger::middle, 2);
    const Vec3 along = tip.parent()->local_rotation() * Vec3{0, 0, 1};
    EXPECT_LT(along.y, -0.9f) << "the fist bends the middle finger's second joint down";
    // Shows that the hand itself does not tilt upwards, so a joint bending down in its own space
    // is also down in the world.
    EXPECT_LT(avatar().hand(Hand::right)->transform_point({0, 0, 0.2f}).y, avatar().hand(Hand::right)->world_position().y + 1e-3f);
}

TEST_F(AvatarTest, AModelWithoutTheJointsTheAvatarTurnsIsRefusedAtLoad) {
    // A box without a skin, and a skinned model with a "head" joint and no fingers.
    test::GltfBuilder box;
    box.box({0, 0, 0}, {0.1f, 0.1f, 0.1f});
    box.primitive(-1);
    box.node("box", -1, {0, 0, 0}, {}, box.mesh("box"));
    test::GltfBuilder head;
    head.box({0, 0, 0}, {0.2f, 0.2f, 0.2f}, 0);
    head.primitive(-1);
    const int mesh = head.mesh("body");
    // The joint node is made before the body because the skin is given its index. It is the skin's
    // one joint, so the model suits a head and lacks everything a hand needs.
    const int joint = head.node("head", -1, {0, 0, 0});
    head.node("body", -1, {0, 0, 0}, {}, mesh, head.skin({joint}));
    // `expected` is a part of the error text: the file, and for models that do load, the joint
    // that was looked for.
    struct Case {
        const char* what;
        const char* field;
        const char* model;
        const char* expected;
    } cases[] = {
        {"no such file", "head_model", "nothere", "models/nothere.glb"},
        {"not skinned", "head_model", "box", "models/box.glb: the avatar needs a skinned model with a joint 'head' in its skin, and this one has no skin"},
        {"no finger joints", "right_hand_model", "head", "models/head.glb: the avatar needs a skinned model with a joint 'hand'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed start ends that engine's use, so each case has its own harness and content
        // folder rather than the fixture's `h`.
        test::EngineHarness fresh;
        std::string error;
        ASSERT_TRUE(box.write(fresh.content().dir() / "models" / "box.glb", error)) << error;
        ASSERT_TRUE(head.write(fresh.content().dir() / "models" / "head.glb", error)) << error;
        fresh.content().scene_text(0, "s", std::string(R"({"objects": [{"id": "player", "components": [{"type": "Avatar", ")") +
                                               c.field + R"(": ")" + c.model + R"("}]}]})");
        // The error is expected, so it is kept off the test output, and logging is turned on again
        // before the checks.
        rt::set_log_to_stderr(false);
        EXPECT_FALSE(fresh.start(0));
        rt::set_log_to_stderr(true);
        // Apart from the file and the reason, the message has to name the scene object and the
        // field, so an author can find which line of the scene asked for the model.
        const std::string message = fresh.engine().error();
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find("player"), std::string::npos) << message;  // the object
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
    }
    // The head model is a fine head.
    test::EngineHarness fine;
    std::string error;
    // The same model that was refused as a hand is accepted as a head, so the refusal above was
    // about the joints and not about a badly built file.
    ASSERT_TRUE(head.write(fine.content().dir() / "models" / "head.glb", error)) << error;
    fine.content().scene_text(0, "s", R"({"objects": [{"id": "player", "components": [{"type": "Avatar", "head_model": "head"}]}]})");
    EXPECT_TRUE(fine.start(0)) << fine.engine().error();
}

TEST_F(AvatarTest, EachUserHasTheirOwnColours) {
    // The second avatar has no driver; its look depends on the user ID alone.
    start(R"(, "user_id": "1")", R"(, {"id": "other", "components": [{"type": "Avatar", "user_id": "2"}]})");
    h.frames(1);
    // Relies on the palm being the hand's first child and having a plain MeshRenderer, which holds
    // for the avatar built from shapes, as here where no models are named.
    auto glove = [](const rt::Avatar& a) {
        return a.hand(Hand::right)->children()[0]->get<rt::MeshRenderer>()->shared_material()->color;  // the palm
    };
    const rt::Avatar& other = *test::object_named("other")->get<rt::Avatar>();
    EXPECT_NE(glove(avatar()), glove(other));
    // Giving both avatars the same ID must make the colours equal, so colour is a function of the
    // user and not of the avatar object.
    avatar().user_id = "2";
    h.frames(1);
    EXPECT_EQ(glove(avatar()), glove(other)) << "the look follows the user";
}

using test::heap::AllocationCounter;

TEST_F(AvatarTest, SteadyFramesWithAnAvatarAllocateNothing) {
    // One in shapes, one wearing the models.
    copy_avatar_models(h.content());
    // The two avatars take different paths: shapes, tracking space and first person for one;
    // skinned models and a tagged, mirrored anchor for the other.
    start(R"(, "user_id": "5", "anchor": "tracking_origin", "first_person": true)",
          std::string(R"(, {"id": "mirror", "tag": "mirror", "transform": {"position": [0, 0, 3], "scale": [1, 1, -1]}},
             {"id": "image", "components": [{"type": "Avatar", "user_id": "5", "anchor": "tagged", "anchor_tag": "mirror")") +
              wearing_models + R"(}], "behaviours": [{"type": "Test_Avatar_Driver"}]})");
    Test_Avatar_Driver& mirrored = *test::object_named("image")->get<Test_Avatar_Driver>();
    // Moves every input as a function of f alone, so the counted frames repeat the same kinds of
    // change as the warm-up. driver() is looked up by name in here, so that lookup must not
    // allocate either.
    auto step = [&](int f) {
        for (Test_Avatar_Driver* d : {&driver(), &mirrored}) {
            const float t = static_cast<float>(f) * 0.05f;
            d->next.head_rotation = rt::angle_axis(std::sin(t), {0, 1, 0});
            d->next.right_hand_position = {0.2f + 0.1f * std::sin(t), 1.2f, 0.3f};
            d->next.right_controller = {.touches = f % 3 ? rt::avatar_touch_index : rt::avatar_touch_pointing,
                                        .index_trigger = 0.5f + 0.5f * std::sin(t), .hand_trigger = 0.5f, .active = true};
            // The hand comes to the eye and goes again: shown, hidden, shown.
            d->next.left_hand_position = f % 40 < 20 ? Vec3{-0.2f, 1.2f, 0.3f} : Vec3{0, 1.7f, 0.05f};
            d->next.left_controller.active = true;
        }
        h.frames(1);
    };
    // With a period of 40 the left hand is shown in frames 0 to 19, at the eye from 20 to 39, and
    // back from 40 to 59, so both changes have happened before counting starts.
    for (int f = 0; f < 60; ++f) step(f);  // built, and every part shown and hidden once
    AllocationCounter counter;
    // These 240 frames hold six full periods of the hand's movement, so hiding and showing are
    // counted too, not just a still avatar.
    for (int f = 60; f < 300; ++f) step(f);
    EXPECT_EQ(counter.count(), 0) << "first allocation of " << test::heap::first_size << " bytes";
    // A hidden avatar would also allocate nothing, so the result means something only if both are
    // still shown.
    EXPECT_TRUE(avatar().shown());
    EXPECT_TRUE(test::object_named("image")->get<rt::Avatar>()->shown());
}

}  // namespace
