// The player's avatars and name: the one request for the logged-in user per run, what its
// answer (or failure) shows, the avatars shown per scene, the tethered placement, the hold-back
// of the play and tutorial buttons on the first visit, the mirror, the head follower, the
// messenger helper, and the pose driver that the avatars read. On fixture scenes, then on the
// shipped home scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/platform/avatar_position_hold.h"
#include "game/platform/messenger_helper.h"
#include "game/platform/visor_avatar_player1.h"
#include "runtime/app/engine.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/platform/avatar.h"
#include "runtime/platform/platform.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/vr/desktop_vr.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

using nlohmann::json;
using rt::Hand;

// Platform services that answer the user request as a test says, when the test lets them.
struct PlatformScript {
    // Read when the request is made, not when it is answered, so it has to be set before the
    // engine starts.
    bool fails = false;
    bool holds_answers = false;  // answers wait until released
    rt::PlatformUser user{42, "Mosh Pit Marta"};
    // Kept here and not in the platform because the engine owns the platform object, while the
    // test has to read the count from outside.
    int user_requests = 0;
};

// A request only puts its answer in a queue, and the answer is given when `run_pending_callbacks`
// is called. The game therefore has to cope with a user who arrives later, not within the request
// itself.
class ScriptedPlatform final : public rt::Platform {
public:
    // Only a reference is kept, so the script must outlive the engine that owns this platform. The
    // tests declare the script before the run for that reason.
    explicit ScriptedPlatform(PlatformScript& script) : script_(script) {}
    void initialize() override { initialized_ = true; }
    bool initialized() const override { return initialized_; }
    void get_logged_in_user(std::function<void(bool, const rt::PlatformUser&)> answer) override {
        ++script_.user_requests;
        // Asking before `initialize` counts as a failure too. The outcome and the user are fixed
        // here, so a later change to the script does not alter an answer already queued.
        const bool ok = !script_.fails && initialized_;
        const rt::PlatformUser user = ok ? script_.user : rt::PlatformUser{};
        pending_.push_back([answer = std::move(answer), ok, user] { answer(ok, user); });
    }
    void run_pending_callbacks() override {
        // Held answers stay in the queue, so they all arrive in order on the first call after the
        // hold is lifted.
        if (script_.holds_answers) return;
        std::vector<std::function<void()>> now;
        // The queue is emptied before any answer runs. An answer that asks again then adds to the
        // fresh `pending_` for the next call and cannot disturb the vector being walked.
        now.swap(pending_);
        for (auto& call : now) call();
    }
    void unlock_achievement(std::string_view) override {}
    std::vector<std::string> unlocked_achievements() const override { return {}; }

private:
    PlatformScript& script_;
    bool initialized_ = false;
    std::vector<std::function<void()>> pending_;
};

// The avatars' owner with its two avatars (each driven by the game's pose driver), a scene's
// own avatar switch, the name label, and the buttons held back on the first visit.
json avatar_scene(bool is_avatar_visible = true) {
    // The nested braces matter: nlohmann::json turns a list of string-keyed pairs into an object,
    // and the extra pair of braces around it makes an array with that one object, as "components"
    // and "behaviours" need.
    json objects = json::array();
    objects.push_back({{"id", "rig"}});
    objects.push_back({{"id", "head"}, {"tag", "MainCamera"}, {"parent", "rig"}, {"transform", {{"position", {0, 1.7, 0}}}}});
    objects.push_back({{"id", "owner"},
                       {"behaviours", {{{"type", "Visor_Avatar_Player1"}, {"avatar_1", "first"}, {"avatar_2", "second"}}}}});
    // Both avatars are children of the owner, so they stay with it across scene loads and
    // disappear together with a duplicate owner.
    for (const char* id : {"first", "second"})
        objects.push_back({{"id", id},
                           {"parent", "owner"},
                           {"components", {{{"type", "Avatar"}, {"anchor", "tracking_origin"}}}},
                           {"behaviours", {{{"type", "Avatar_PositionHold"}}}}});
    objects.push_back({{"id", "local"}, {"behaviours", {{{"type", "Visor_LocalAvatar"}, {"is_avatar_visible", is_avatar_visible}}}}});
    // The "?" marks a label that nobody has written to, so a test can tell waiting for the answer
    // from a received name or an error.
    objects.push_back({{"id", "name"},
                       {"components", {{{"type", "TextLabel"}, {"text", "?"}}}},
                       {"behaviours", {{{"type", "Visor_LocalPlayerName"}}}}});
    for (const char* id : {"play", "play_fx", "tutorial", "tutorial_fx"}) objects.push_back({{"id", id}});
    objects.push_back({{"id", "hold_back"},
                       {"behaviours",
                        {{{"type", "AvatarLoaded_Wait"}, {"_play", "play"}, {"_play_vfx", "play_fx"},
                          {"_tutorial", "tutorial"}, {"_tutorial_vfx", "tutorial_fx"}}}}});
    return {{"objects", objects}};
}

// An engine on test scenes with the scripted platform (or another backend for the VR input).
class AvatarRun {
public:
    explicit AvatarRun(PlatformScript& platform, std::unique_ptr<rt::VrBackend> vr = nullptr)
        : content_(temp_.path() / "content") {
        config_.platform = std::make_unique<ScriptedPlatform>(platform);
        config_.vr_backend = std::move(vr);
    }
    test::TestContent& content() { return content_; }
    // Add the scenes first, because the build table is written here. Call this once per object:
    // the configuration, with the platform in it, is moved into the engine.
    bool start(int first_scene = 0) {
        content_.write_build_table();
        config_.content_dir = content_.dir();
        config_.store = rt::make_memory_store();
        config_.simulated_clock = true;
        engine_ = std::make_unique<rt::Engine>(std::move(config_));
        return engine_->start(first_scene);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame();
    }
    // Counts 90 frames to the second and rounds to the nearest: 4.9 s become 441 frames and 0.2 s
    // become 18.
    void seconds(double s) { frames(static_cast<int>(s * 90 + 0.5)); }
    // Valid only after start and with a scripted backend, since the pointer is dereferenced
    // without a check.
    rt::ScriptedVr& input() { return *engine_->vr().scripted(); }

private:
    // The order of these members matters. The content folder is built from the temporary one, and
    // destruction runs backwards, so the engine is gone before its files are removed.
    test::TempDir temp_;
    test::TestContent content_;
    rt::EngineConfig config_;
    std::unique_ptr<rt::Engine> engine_;
};

// These helpers dereference what they find, so the object and its component must exist. `active`
// reads the object's own switch and ignores its parents.
rt::Avatar& avatar(const char* id) { return *test::object_named(id)->get<rt::Avatar>(); }
bool active(const char* id) { return test::object_named(id)->active_self(); }
const std::string& label(const char* id) { return test::object_named(id)->get<rt::TextLabel>()->text; }

using Avatars = flow_test::RecordTest;

TEST_F(Avatars, TheLoggedInUserReachesBothAvatarsAndTheNameLabel) {
    struct Case {
        uint64_t id;
        // The largest id catches a conversion through a signed type, which would print -1, or
        // through a double, which would round it to 18446744073709551616.
        const char* text;
    } cases[] = {{42, "42"}, {1, "1"}, {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
                 {1000000000000000000ull, "1000000000000000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Score_Mgr's flags are static and outlive an engine, so without this a case could pass on
        // what the case before it left behind.
        flow_test::record_at_process_start.restore();
        PlatformScript platform;
        platform.user.id = c.id;
        AvatarRun run(platform);
        run.content().scene(0, "home", avatar_scene());
        ASSERT_TRUE(run.start());
        run.frames(2);
        const Visor_Avatar_Player1& owner = *Visor_Avatar_Player1::instance;
        EXPECT_TRUE(owner.information_is_loaded);
        EXPECT_EQ(owner.avatar_name, "Mosh Pit Marta");
        EXPECT_EQ(avatar("first").user_id, c.text);
        EXPECT_EQ(avatar("second").user_id, c.text);
        EXPECT_TRUE(active("first") && active("second"));
        EXPECT_TRUE(Score_Mgr::is_visor_avatar_initialized);
        EXPECT_EQ(label("name"), "Mosh Pit Marta");
        EXPECT_TRUE(avatar("first").shown()) << "the platform's avatar draws the user";
        // The avatar holds the id as text in `user_id`, while the id it draws is a number again.
        // Comparing both covers the way there and back.
        EXPECT_EQ(avatar("first").shown_user(), c.id);
    }
}

TEST_F(Avatars, AFailedUserRequestShowsErrorAndKeepsTheAvatarsHidden) {
    PlatformScript platform;
    platform.fails = true;
    AvatarRun run(platform);
    run.content().scene(0, "home", avatar_scene());
    ASSERT_TRUE(run.start());
    run.frames(3);
    const Visor_Avatar_Player1& owner = *Visor_Avatar_Player1::instance;
    // True after a failure as well: it means that an answer came, not that the user is known. The
    // label relies on that, or it would wait for ever instead of showing "error".
    EXPECT_TRUE(owner.information_is_loaded);
    EXPECT_EQ(owner.avatar_name, "error");
    EXPECT_EQ(label("name"), "error");
    EXPECT_FALSE(active("first"));
    EXPECT_FALSE(active("second"));
    EXPECT_FALSE(Score_Mgr::is_visor_avatar_initialized);
    EXPECT_EQ(platform.user_requests, 1) << "never asked again";
}

TEST_F(Avatars, OneRequestARunAndLaterCopiesRemoveThemselves) {
    PlatformScript platform;
    AvatarRun run(platform);
    run.content().scene(0, "home", avatar_scene());
    run.content().scene(1, "again", avatar_scene());
    ASSERT_TRUE(run.start());
    run.frames(2);
    // The addresses are kept to prove identity: after each load the same owner and the same avatar
    // must still be there, not equal ones from the new scene.
    Visor_Avatar_Player1* first = Visor_Avatar_Player1::instance.get();
    rt::Avatar* kept = &avatar("first");
    // Going back to scene 0 matters too, because loading it again creates a second copy of the
    // very owner that has survived.
    for (int scene : {1, 0}) {
        rt::scenes().load(scene);
        run.frames(2);
        EXPECT_EQ(Visor_Avatar_Player1::instance.get(), first);
        EXPECT_EQ(rt::find_all<Visor_Avatar_Player1>().size(), 1u);
        // Without the removal each load would add two avatars, giving four after the first.
        EXPECT_EQ(rt::find_all<rt::Avatar>().size(), 2u) << "the copy's avatars went with it";
        EXPECT_EQ(&avatar("first"), kept);
        EXPECT_EQ(label("name"), "Mosh Pit Marta") << "the new scene's label learns the name at once";
    }
    EXPECT_EQ(platform.user_requests, 1);
}

TEST_F(Avatars, TheNameLabelWaitsFrameAfterFrameForTheAnswer) {
    PlatformScript platform;
    platform.holds_answers = true;
    AvatarRun run(platform);
    run.content().scene(0, "home", avatar_scene());
    ASSERT_TRUE(run.start());
    // Thirty frames without an answer show that the label keeps waiting and neither gives up nor
    // shows an empty name.
    run.frames(30);
    EXPECT_EQ(label("name"), "?");
    EXPECT_FALSE(active("first"));
    platform.holds_answers = false;  // the engine runs the answers with the next frame's input
    run.frames(1);
    EXPECT_EQ(label("name"), "Mosh Pit Marta");
    EXPECT_TRUE(active("first"));
}

TEST_F(Avatars, EachSceneShowsOrHidesTheFirstAvatarOnceTheUserIsKnown) {
    {
        PlatformScript platform;
        AvatarRun run(platform);
        run.content().scene(0, "home", avatar_scene(true));
        run.content().scene(1, "hidden", avatar_scene(false));
        // This scene has neither a switch nor an owner, so whatever the first avatar shows there
        // is carried over from the scene before.
        run.content().scene_text(2, "no_switch", R"({"objects": [{"id": "head", "tag": "MainCamera"}]})");
        ASSERT_TRUE(run.start());
        run.frames(2);
        // The references stay good over the loads below because the owner and its child avatars
        // live on from scene to scene.
        rt::SceneObject& first = avatar("first").object();
        rt::SceneObject& second = avatar("second").object();
        EXPECT_TRUE(first.active_self());
        rt::scenes().load(1);
        run.frames(2);
        EXPECT_FALSE(first.active_self());
        EXPECT_TRUE(second.active_self()) << "only the first avatar is switched";
        rt::scenes().load(2);
        run.frames(2);
        EXPECT_FALSE(first.active_self()) << "a scene without the switch leaves it";
        rt::scenes().load(0);
        run.frames(2);
        EXPECT_TRUE(first.active_self());
    }
    // Before the user is known the switch does nothing.
    flow_test::record_at_process_start.restore();
    // The scene asks for a visible avatar here, but the request fails. The avatar staying hidden
    // shows that an unknown user outweighs the scene's wish.
    PlatformScript failing;
    failing.fails = true;
    AvatarRun failed(failing);
    failed.content().scene(0, "home", avatar_scene(true));
    ASSERT_TRUE(failed.start());
    failed.frames(2);
    EXPECT_FALSE(active("first"));
}

TEST_F(Avatars, ThePlayAndTutorialButtonsWaitFiveSecondsOnTheFirstVisitOnly) {
    PlatformScript platform;
    AvatarRun run(platform);
    run.content().scene(0, "home", avatar_scene());
    ASSERT_TRUE(run.start());
    // One frame is enough to hide all four objects, which the scene itself creates active.
    run.frames(1);
    for (const char* id : {"play", "play_fx", "tutorial", "tutorial_fx"}) EXPECT_FALSE(active(id)) << id;
    // With the frame already run this makes 442 frames, about 4.91 s. The next 18 bring it to 460,
    // about 5.11 s, so the two checks stand on either side of the five seconds.
    run.seconds(4.9);
    EXPECT_FALSE(active("play"));
    EXPECT_FALSE(Score_Mgr::is_visor_avatar_texture_loaded);
    run.seconds(0.2);
    EXPECT_TRUE(active("play"));
    EXPECT_TRUE(active("tutorial"));
    EXPECT_FALSE(active("play_fx")) << "the effects come back with the pointer";
    EXPECT_FALSE(active("tutorial_fx"));
    EXPECT_TRUE(Score_Mgr::is_visor_avatar_texture_loaded);

    // A later visit leaves the buttons as the scene has them.
    rt::scenes().load(0);
    run.frames(1);
    // The reload creates all four objects anew and active. The effects count here as well: had the
    // wait run a second time, everything would be hidden after this frame.
    for (const char* id : {"play", "play_fx", "tutorial", "tutorial_fx"}) EXPECT_TRUE(active(id)) << id;
}

TEST_F(Avatars, MirrorAvatarKeepsXAndYAndNegatesZAndW) {
    // A quaternion and its negative are the same rotation, so (x, y, -z, -w) turns like (-x, -y,
    // z, w). The test compares components, not rotations, and so fixes the signs too.
    struct Case {
        rt::Quat target, mirrored;
    } cases[] = {{{0, 0, 0, 1}, {0, 0, 0, -1}},
                 {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f, -0.5f}},
                 {{0, 0.6f, 0, 0.8f}, {0, 0.6f, 0, -0.8f}},
                 {{0.6f, 0, 0.8f, 0}, {0.6f, 0, -0.8f, 0}}};
    test::EngineHarness h;
    h.content().scene_text(0, "mirror", R"({"objects": [{"id": "target"},
        {"id": "image", "behaviours": [{"type": "MirrorAvatar", "target": "target"}]}]})");
    ASSERT_TRUE(h.start(0));
    for (const Case& c : cases) {
        test::object_named("target")->set_local_rotation(c.target);
        h.frames(1);
        const rt::Quat got = test::object_named("image")->local_rotation();
        EXPECT_NEAR(got.x, c.mirrored.x, 1e-6f);
        EXPECT_NEAR(got.y, c.mirrored.y, 1e-6f);
        EXPECT_NEAR(got.z, c.mirrored.z, 1e-6f);
        EXPECT_NEAR(got.w, c.mirrored.w, 1e-6f);
    }
}

TEST_F(Avatars, AnObjectLinkedToTheHeadTakesTheHeadCamerasPose) {
    test::EngineHarness h;
    // The rig is moved and turned, so the head's local pose differs from its world pose. A
    // follower that copied the local values would end up in the wrong place.
    h.content().scene_text(0, "follow", R"({"objects": [{"id": "rig", "transform": {"position": [2, 0, 1], "euler": [0, 90, 0]}},
        {"id": "head", "tag": "MainCamera", "parent": "rig", "transform": {"position": [0, 1.7, 0]}},
        {"id": "follower", "behaviours": [{"type": "Transform_Linked_To_Object"}]}]})");
    ASSERT_TRUE(h.start(0));
    h.input()->next.head = {{0.1f, -0.2f, 0.3f}, rt::angle_axis(0.5f, {1, 1, 0})};
    h.frames(2);
    const rt::SceneObject& head = *test::object_named("head");
    const rt::SceneObject& follower = *test::object_named("follower");
    test::expect_near(follower.world_position(), head.world_position());
    const rt::Quat a = follower.world_rotation(), b = head.world_rotation();
    // The dot product of two unit quaternions is 1 or -1 when they describe the same rotation,
    // hence the absolute value.
    EXPECT_NEAR(std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f);
}

TEST_F(Avatars, TheTetherSetupPlacesItsObjectAtTheCameraCentresDepthOrHidesIt) {
    struct Case {
        int32_t type;
        bool shown;
    } cases[] = {{0, true}, {4096, true}, {4098, true}, {8, false}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        test::EngineHarness h;
        // Set before the start, so the headset type is in place when the behaviour first runs.
        h.vr.headset_type = c.type;
        h.content().scene_text(0, "tether", R"({"objects": [
            {"id": "centre", "transform": {"position": [5, 6, -2.5]}},
            {"id": "spot", "transform": {"position": [1, 0.5, 3]},
             "behaviours": [{"type": "Visor_LocalAvatar_TetherSetup", "camera_center": "centre"}]}]})");
        ASSERT_TRUE(h.start(0));
        h.frames(1);
        const rt::SceneObject& spot = *test::object_named("spot");
        EXPECT_EQ(spot.active_self(), c.shown);
        // Only the depth comes from the centre: x = 1 and y = 0.5 are the object's own, and z
        // changes from 3 to the centre's -2.5. For a hidden object the position is not checked.
        if (c.shown) test::expect_near(spot.world_position(), {1, 0.5f, -2.5f});
    }
}

TEST_F(Avatars, TheMessengerHelperLivesAcrossScenesAndCleansUpWhenDisabled) {
    test::EngineHarness h;
    const char* scene = R"({"objects": [{"id": "helper", "behaviours": [{"type": "MessengerHelper"}]}]})";
    h.content().scene_text(0, "one", scene);
    h.content().scene_text(1, "two", scene);
    ASSERT_TRUE(h.start(0));
    MessengerHelper* first = MessengerHelper::instance.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rt::vr().messenger_clean_ups(), 0);
    rt::scenes().load(1);
    h.frames(2);
    EXPECT_EQ(MessengerHelper::instance.get(), first);
    EXPECT_EQ(rt::find_all<MessengerHelper>().size(), 1u);
    // The second scene's helper cleans up as well when it is removed, so the count is taken here
    // and the test asks for exactly one more from the surviving helper.
    const int after_copy = rt::vr().messenger_clean_ups();  // the copy's own disable
    first->set_enabled(false);
    EXPECT_EQ(rt::vr().messenger_clean_ups(), after_copy + 1);
}

// --- The pose driver ---

// The first avatar's pose frame after one frame of `input`.
rt::AvatarPoseFrame pose_after(AvatarRun& run, const std::function<void(rt::VrInput&)>& input) {
    // The callback edits the input already in place and does not begin from a blank one. What a
    // test leaves alone, such as the active controllers, therefore carries over from its previous
    // call.
    input(run.input().next);
    run.frames(1);
    return rt::find_first<Avatar_PositionHold>()->pose_frame();
}

class PoseDriver : public flow_test::RecordTest {
protected:
    void SetUp() override {
        // The base set-up comes first, before an engine exists. The two frames after the start let
        // the user's answer arrive, so the avatars are shown before a test moves anything.
        flow_test::RecordTest::SetUp();
        run = std::make_unique<AvatarRun>(platform);
        run->content().scene(0, "home", avatar_scene());
        ASSERT_TRUE(run->start());
        run->frames(2);
    }
    // Declared before the run so that it is destroyed after it, since the engine's platform refers
    // to it.
    PlatformScript platform;
    std::unique_ptr<AvatarRun> run;
};

TEST_F(PoseDriver, TheHeadStaysAtTheOriginAndTurnsWithTheHeadsetTheHandsFollowTheControllers) {
    const rt::Quat turned = rt::angle_axis(0.7f, {0, 1, 0});
    const rt::Quat eye = rt::angle_axis(-0.3f, {1, 0, 0});
    // The headset and the centre eye get different rotations, so taking the wrong one would show.
    // The headset also moves away from the origin, which the pose frame must not pass on.
    const rt::AvatarPoseFrame f = pose_after(*run, [&](rt::VrInput& in) {
        in.head = {{0.5f, 0.2f, -0.4f}, turned};
        in.centre_eye_rotation = eye;
        in.left.pose = {{-0.3f, 1.1f, 0.2f}, turned};
        in.right.pose = {{0.3f, 1.2f, 0.4f}, eye};
    });
    EXPECT_EQ(f.head_position, (rt::Vec3{0, 0, 0}));
    EXPECT_EQ(f.head_rotation, eye) << "the centre eye's rotation";
    EXPECT_EQ(f.left_hand_position, (rt::Vec3{-0.3f, 1.1f, 0.2f}));
    EXPECT_EQ(f.left_hand_rotation, turned);
    EXPECT_EQ(f.right_hand_position, (rt::Vec3{0.3f, 1.2f, 0.4f}));
    EXPECT_EQ(f.right_hand_rotation, eye);
    EXPECT_EQ(f.voice_amplitude, 0.0f);
    // The avatar drew it: its right hand is where the right controller is, in the rig.
    test::expect_near(avatar("first").hand(Hand::right)->local_position(), {0.3f, 1.2f, 0.4f});
}

TEST_F(PoseDriver, HandControllersReportButtonsTouchesAndAxes) {
    using rt::bit;
    using rt::Button;
    struct Case {
        const char* what;
        // `near` decides the gestures: a trigger that is not near gives pointing, and a thumbstick
        // that is not near gives thumb up. A touch of the trigger or the rest is reported
        // separately, so "thumb on the rest" still points.
        rt::ButtonSet held, touched, near;
        uint32_t buttons, touches;
    } cases[] = {
        {"nothing near anything", 0, 0, 0, 0, rt::avatar_touch_pointing | rt::avatar_touch_thumb_up},
        {"finger resting on the trigger", 0, bit(Button::trigger), bit(Button::trigger), 0,
         rt::avatar_touch_index | rt::avatar_touch_thumb_up},
        {"finger lifted away", 0, 0, 0, 0, rt::avatar_touch_pointing | rt::avatar_touch_thumb_up},
        {"thumb on the rest", 0, bit(Button::thumb_rest), bit(Button::thumbstick), 0,
         rt::avatar_touch_thumb_rest | rt::avatar_touch_pointing},
        {"both face buttons pressed", bit(Button::primary) | bit(Button::secondary),
         bit(Button::primary) | bit(Button::secondary), bit(Button::thumbstick),
         rt::avatar_button_one | rt::avatar_button_two, rt::avatar_touch_one | rt::avatar_touch_two | rt::avatar_touch_pointing},
        {"start and the stick pressed", bit(Button::start) | bit(Button::thumbstick), bit(Button::thumbstick),
         bit(Button::thumbstick) | bit(Button::trigger), rt::avatar_button_start | rt::avatar_button_thumbstick,
         rt::avatar_touch_thumbstick},
        {"the grip and menu are not the avatar's", bit(Button::grip) | bit(Button::menu), 0, bit(Button::trigger), 0,
         rt::avatar_touch_thumb_up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const rt::AvatarPoseFrame f = pose_after(*run, [&](rt::VrInput& in) {
            // The left controller is cleared for each case, so its touches must stay at pointing
            // and thumb up whatever the right one does. That catches input read from the wrong
            // hand.
            in.left = {};
            in.right.held = c.held;
            in.right.touched = c.touched;
            in.right.near_touched = c.near;
            // The axes are the trigger, the grip, the stick's x and y and the touchpad's x and y.
            // All six differ, so any mix-up changes a result below.
            in.right.axes = {0.4f, 0.9f, -0.5f, 0.25f, 0.7f, 0.8f};
        });
        EXPECT_EQ(f.right_controller.buttons, c.buttons);
        EXPECT_EQ(f.right_controller.touches, c.touches);
        EXPECT_EQ(f.right_controller.touches & 32u, 0u);
        EXPECT_EQ(f.right_controller.index_trigger, 0.4f);
        EXPECT_EQ(f.right_controller.hand_trigger, 0.9f);
        EXPECT_EQ(f.right_controller.stick_x, -0.5f) << "the thumbstick, not the touchpad";
        EXPECT_EQ(f.right_controller.stick_y, 0.25f);
        EXPECT_TRUE(f.right_controller.active);
        EXPECT_EQ(f.left_controller.touches, rt::avatar_touch_pointing | rt::avatar_touch_thumb_up);
    }
    // Only the controllers the runtime reports active are.
    const rt::AvatarPoseFrame f = pose_after(*run, [](rt::VrInput& in) { in.active = rt::left_hand_controller; });
    EXPECT_TRUE(f.left_controller.active);
    EXPECT_FALSE(f.right_controller.active);
    EXPECT_FALSE(avatar("first").hand(Hand::right)->active_self()) << "and the avatar hides the other hand";
}

TEST_F(PoseDriver, TrackedRemotesReportTheTriggerAndTheTouchpad) {
    const rt::AvatarPoseFrame f = pose_after(*run, [](rt::VrInput& in) {
        in.active = rt::right_tracked_remote;
        in.dominant_hand = Hand::right;
        // The primary button is held along with the trigger, and the result must still be one
        // button only, as the trigger alone counts on a remote.
        in.right.held = rt::bit(rt::Button::trigger) | rt::bit(rt::Button::primary);
        in.right.touched = rt::bit(rt::Button::touchpad);
        // Trigger and grip are fully pulled but must be reported as 0. The stick values come from
        // the touchpad pair, -0.6 and 0.2, not from the 0.3 of the stick.
        in.right.axes = {1, 1, 0.3f, 0.3f, -0.6f, 0.2f};
        in.left.axes = {0, 0, 0, 0, 0.5f, -0.5f};
    });
    EXPECT_EQ(f.right_controller.buttons, rt::avatar_button_one) << "the trigger, and only it";
    EXPECT_EQ(f.right_controller.touches, rt::avatar_touch_one);
    EXPECT_EQ(f.left_controller.touches, rt::avatar_touch_one) << "read on the active remote, for both hands";
    EXPECT_EQ(f.right_controller.stick_x, -0.6f);
    EXPECT_EQ(f.right_controller.stick_y, 0.2f);
    EXPECT_EQ(f.left_controller.stick_x, 0.5f);
    EXPECT_EQ(f.right_controller.index_trigger, 0.0f);
    EXPECT_EQ(f.right_controller.hand_trigger, 0.0f);
    EXPECT_TRUE(f.right_controller.active);
    EXPECT_FALSE(f.left_controller.active);
    // The right remote stays the active controller. That is why the touches drop to 0 here, where
    // hand controllers with nothing touched would report pointing and thumb up.
    const rt::AvatarPoseFrame released = pose_after(*run, [](rt::VrInput& in) {
        in.right.held = 0;
        in.right.touched = 0;
    });
    EXPECT_EQ(released.right_controller.buttons, 0u);
    EXPECT_EQ(released.left_controller.touches, 0u);
}

TEST_F(PoseDriver, TheFingersCurlAsTheControllerIsHeld) {
    using rt::AvatarFinger;
    // The second avatar is read on purpose: `pose_after` returns the first one's frame, which is
    // ignored here, so this also shows that the second has a working driver.
    rt::Avatar& a = avatar("second");
    auto curl = [&](AvatarFinger f) { return a.finger_curl(Hand::right, f); };
    pose_after(*run, [](rt::VrInput& in) {
        in.right.touched = rt::bit(rt::Button::trigger) | rt::bit(rt::Button::thumb_rest);
        in.right.near_touched = rt::bit(rt::Button::trigger) | rt::bit(rt::Button::thumbstick);
    });
    const float resting_index = curl(AvatarFinger::index);
    // A finger that only rests on the trigger is partly curled, while the middle finger follows
    // the grip, which is not pulled yet.
    EXPECT_GT(resting_index, 0.0f);
    EXPECT_EQ(curl(AvatarFinger::middle), 0.0f);
    EXPECT_GT(curl(AvatarFinger::thumb), 0.5f) << "the thumb lies on the rest";
    pose_after(*run, [](rt::VrInput& in) {
        in.right.axes[static_cast<size_t>(rt::Axis::trigger)] = 1;
        in.right.axes[static_cast<size_t>(rt::Axis::grip)] = 1;
    });
    EXPECT_EQ(curl(AvatarFinger::index), 1.0f);
    for (AvatarFinger f : {AvatarFinger::middle, AvatarFinger::ring, AvatarFinger::pinky}) EXPECT_EQ(curl(f), 1.0f);
    // The joints bend with it: a closed finger goes down from the knuckle and its tip comes
    // back under the palm.
    auto along = [&](int joint) {
        // Gives the direction in which a joint points, taking its local z axis as forward. Joint 0
        // is the knuckle and joint 2 is nearest the tip.
        return a.finger_joint(Hand::right, AvatarFinger::middle, joint)->world_rotation() * rt::Vec3{0, 0, 1};
    };
    // The right hand is not turned in this test, so world directions can be used: the knuckle
    // points almost straight down, and the tip has turned past that and heads backwards.
    EXPECT_LT(along(0).y, -0.9f);
    EXPECT_LT(along(2).z, -0.5f);
    pose_after(*run, [](rt::VrInput& in) {
        in.right = {};  // finger and thumb lifted: pointing, thumb up
    });
    EXPECT_EQ(curl(AvatarFinger::index), 0.0f);
    EXPECT_EQ(curl(AvatarFinger::thumb), 0.0f);
}

// --- The shipped home scene ---

TEST_F(Avatars, TheShippedHomeShowsTheHandsTheMirrorAndTheName) {
    // Both hands are tried because the desktop has a single controller, and the checks below on
    // the hidden and the shown hand swap sides with it.
    for (Hand hand : {Hand::right, Hand::left}) {
        SCOPED_TRACE(static_cast<int>(hand));
        flow_test::record_at_process_start.restore();
        // Created before the engine, so the folder is removed only after the engine has closed its
        // files there.
        test::TempDir dir;
        rt::EngineConfig config;
        config.content_dir = flow_test::real_content_dir;
        config.data_dir = dir.path();
        config.simulated_clock = true;
        // No platform is passed in, so the user comes from this profile: id 7 must reach the
        // avatars as "7" and the name must reach the label.
        config.profile = {7, "Riff Raff"};
        auto desktop = std::make_unique<rt::DesktopVr>(rt::DesktopVrSettings{.hand = hand});
        config.vr_backend = std::move(desktop);
        rt::Engine engine(std::move(config));
        ASSERT_TRUE(engine.start(0)) << engine.error();
        for (int i = 0; i < 10; ++i) engine.frame();
        EXPECT_EQ(test::object_named("Player Name")->get<rt::TextLabel>()->text, "Riff Raff");
        const std::vector<rt::Avatar*> avatars = rt::find_all<rt::Avatar>();
        ASSERT_EQ(avatars.size(), 2u);
        const Hand other = hand == Hand::left ? Hand::right : Hand::left;
        for (const rt::Avatar* a : avatars) {
            SCOPED_TRACE(a->object().name());
            EXPECT_TRUE(a->shown());
            EXPECT_EQ(a->user_id, "7");
            EXPECT_FALSE(a->hand(other)->active_in_hierarchy()) << "the desktop holds one controller";
            // The head is hidden exactly on the avatar that the player looks out of, where it
            // would block the view. The one in the mirror keeps its head.
            EXPECT_EQ(a->head()->active_in_hierarchy(), !a->first_person);
            // Both wear the game's skinned models.
            const auto* head = a->head()->get<rt::SkinnedMeshRenderer>();
            const auto* right = a->hand(Hand::right)->get<rt::SkinnedMeshRenderer>();
            // Stops the test before either renderer is dereferenced. The hand that is not held is
            // inactive, yet its component can still be read and must have its model.
            ASSERT_TRUE(head && right);
            EXPECT_EQ(head->model.name, "avatar_head");
            EXPECT_EQ(right->model.name, "avatar_hand_right");
            EXPECT_EQ(a->hand(Hand::left)->get<rt::SkinnedMeshRenderer>()->model.name, "avatar_hand_left");
        }
        // The player looks out of the first avatar: its pointing hand is at the eye on the
        // desktop, so it is not drawn; the mirror shows it.
        const rt::Avatar& first = *Visor_Avatar_Player1::instance->avatar_1;
        const rt::Avatar& mirrored = *Visor_Avatar_Player1::instance->avatar_2;
        EXPECT_FALSE(first.hand(hand)->active_in_hierarchy());
        EXPECT_TRUE(mirrored.hand(hand)->active_in_hierarchy());
        const rt::SceneObject& mirror = *rt::find_with_tag("avatar_mirror");
        // The reflected head may lie at most 0.05 beyond the mirror's own z. The height check
        // after it expects an eye height of 1.7.
        EXPECT_LT(mirrored.head()->world_position().z, mirror.world_position().z + 0.05f) << "facing the player";
        EXPECT_NEAR(mirrored.head()->world_position().y, 1.7f, 0.01f);
    }
}

}  // namespace
