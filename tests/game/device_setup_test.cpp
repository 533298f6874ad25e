// Device setup: settings by headset type, the tethered-only objects, the focus pause and the
// player's dominant hand.
#include <gtest/gtest.h>

#include "game/platform/user_handedness.h"
#include "game/platform/visor_dash_support.h"
#include "runtime/audio/audio.h"
#include "tests/support/test_engine.h"

namespace {

// A scene with every device-setup behaviour; the light and the tethered-only object are
// named so tests can look at them.
const char* const device_scene = R"({"objects": [
    {"id": "device", "behaviours": [{"type": "Device_Check_Settings"}, {"type": "Visor_CPU_GPU", "cpu_level": 2, "gpu_level": 3},
                                    {"type": "Visor_Dash_Support"}]},
    {"id": "light"},
    {"id": "light_off"},
    {"id": "tether", "behaviours": [{"type": "Tether_Setup", "_light": "light"}]},
    {"id": "tether_off", "behaviours": [{"type": "Tether_Setup", "_light": "light_off", "_tether_off": true}]},
    {"id": "tethered_only", "behaviours": [{"type": "Tether_YesNo"}]}
]})";

// Runs small scenes in a headless engine and checks how device-setup behaviours react to a
// scripted VR runtime. A test loads a scene, writes the next headset state into `scripted().next`,
// runs frames so that the behaviours read it, then looks at time, audio and object state.
// UserHandedness::Status is static and outlives an engine, so it is cleared between engines.
// Table-driven tests build a fresh engine for each case, which keeps one headset type from
// colouring the next.
class DeviceSetup : public ::testing::Test {
protected:
    void SetUp() override { fresh_engine(); }
    /// Stops the running engine, if any, and prepares a new one.
    void fresh_engine() {
        // The old engine goes first, then the static pointer into it, and only then is the new
        // engine built. With a leftover Status, a UserHandedness in the next scene could take
        // itself for a later copy and remove itself.
        harness.reset();
        UserHandedness::Status = nullptr;
        harness = std::make_unique<test::EngineHarness>();
    }
    /// Starts `scene` with the VR runtime reporting `headset_type`, and runs its first frame.
    void start(int32_t headset_type, const char* scene = device_scene) {
        // The headset type is set after the scene has loaded but before its first frame, so
        // behaviours must read it during that frame. A failed ASSERT_TRUE leaves only this helper;
        // the calling test goes on.
        h().content().scene_text(0, "device", scene);
        ASSERT_TRUE(h().start(0));
        scripted().next.headset_type = headset_type;
        h().frames(1);
    }
    // The reference is good only until the next fresh_engine(), which destroys the harness behind
    // it.
    test::EngineHarness& h() { return *harness; }
    rt::ScriptedVr& scripted() { return *rt::vr().scripted(); }
    // Reads the object's own active flag, not its parents'. The object must exist, since the
    // lookup result is used unchecked.
    bool active(const char* name) { return test::object_named(name)->active_self(); }
    std::unique_ptr<test::EngineHarness> harness;
};

// Types 0 and 4096 to 4098 form the tethered group; 4099, just past the range, and -3 check its
// edges.
TEST_F(DeviceSetup, SettingsAndTetheredObjectsFollowTheHeadsetType) {
    struct Case {
        int32_t type;
        bool tethered_group;
    } cases[] = {{0, true}, {4096, true}, {4097, true}, {4098, true}, {1, false}, {8, false}, {4099, false}, {-3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        fresh_engine();
        start(c.type);
        // About 90 steps a second for the tethered group and 60 for the others. The physics step
        // and the longest allowed frame get the same value.
        const float step = c.tethered_group ? 0.0111f : 0.0166666f;
        EXPECT_FLOAT_EQ(rt::time().physics_step(), step);
        EXPECT_FLOAT_EQ(rt::time().max_frame_time(), step);
        EXPECT_EQ(active("light"), c.tethered_group);
        EXPECT_FALSE(active("light_off"));  // switched off in the scene: off everywhere
        EXPECT_EQ(active("tethered_only"), c.tethered_group);
        // The levels come from the scene's Visor_CPU_GPU entry and hold for both groups.
        EXPECT_EQ(rt::vr().cpu_level(), 2);
        EXPECT_EQ(rt::vr().gpu_level(), 3);
    }
}

TEST_F(DeviceSetup, ATetheredHeadsetPausesTimeAndAudioWhileFocusIsLost) {
    start(4097);
    EXPECT_EQ(rt::time().time_scale(), 1.0f);
    EXPECT_FALSE(rt::audio().paused());

    scripted().next.vr_focus = false;  // the system overlay took the headset
    h().frames(1);
    EXPECT_EQ(rt::time().time_scale(), 0.0f);
    EXPECT_TRUE(rt::audio().paused());
    // At time scale 0 a frame adds nothing to game time, so the two doubles can be compared
    // exactly.
    const double frozen = rt::time().game_time();
    h().frames(5);
    EXPECT_EQ(rt::time().game_time(), frozen);

    // Input focus drops in the same frame in which VR focus returns, so there is no moment with
    // both. The pause has to hold until both are true.
    scripted().next.vr_focus = true;
    scripted().next.input_focus = false;  // one focus back is not enough
    h().frames(1);
    EXPECT_EQ(rt::time().time_scale(), 0.0f);
    scripted().next.input_focus = true;
    h().frames(1);
    EXPECT_EQ(rt::time().time_scale(), 1.0f);
    EXPECT_FALSE(rt::audio().paused());
}

TEST_F(DeviceSetup, OtherHeadsetsNeverPauseForFocus) {
    // Type 0 gets the tethered settings and objects, yet it does not take part in the focus pause.
    // The two rules use different sets of types.
    for (int32_t type : {0, 8}) {
        SCOPED_TRACE(type);
        fresh_engine();
        start(type);
        scripted().next.input_focus = false;
        scripted().next.vr_focus = false;
        h().frames(3);
        EXPECT_EQ(rt::time().time_scale(), 1.0f);
        EXPECT_FALSE(rt::audio().paused());
    }
}

TEST_F(DeviceSetup, ASceneStartingWithoutFocusIsLeftAsItWasUntilFocusChanges) {
    // start() is not used here because input focus must already be gone when the first frame runs.
    h().content().scene_text(0, "device", device_scene);
    ASSERT_TRUE(h().start(0));
    scripted().next.headset_type = 4096;
    scripted().next.input_focus = false;
    // 0.5 is neither the paused value 0 nor the resumed value 1, so a write by the behaviour in
    // either direction would show.
    rt::time().set_time_scale(0.5f);  // whatever the engine had
    h().frames(3);
    EXPECT_EQ(rt::time().time_scale(), 0.5f);
    EXPECT_FALSE(rt::audio().paused());
    scripted().next.input_focus = true;
    h().frames(1);
    // Regaining focus sets the scale to 1; it does not bring back the earlier 0.5.
    EXPECT_EQ(rt::time().time_scale(), 1.0f);
}

const char* const hand_scene = R"({"objects": [
    {"id": "hand", "behaviours": [{"type": "UserHandedness"}]},
    {"id": "left_flipper", "behaviours": [{"type": "Flipper_OnOff", "_is_left_flipper": true}]},
    {"id": "right_flipper", "behaviours": [{"type": "Flipper_OnOff", "_is_left_flipper": false}]}
]})";

// A known hand keeps the flipper of its own side and switches the other off. With no known hand
// both flippers stay, so the table remains playable.
TEST_F(DeviceSetup, TheDominantHandIsAskedAfreshAndPicksTheFlippers) {
    struct Case {
        rt::Hand hand;
        bool leftie, rightie, unsupported, left_stays, right_stays;
    } cases[] = {{rt::Hand::left, true, false, false, true, false},
                 {rt::Hand::right, false, true, false, false, true},
                 {rt::Hand::none, false, false, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.hand));
        fresh_engine();
        h().content().scene_text(0, "table", hand_scene);
        ASSERT_TRUE(h().start(0));
        scripted().next.dominant_hand = c.hand;
        h().frames(1);
        ASSERT_TRUE(UserHandedness::Status);
        EXPECT_EQ(UserHandedness::Status->IsLeftie(), c.leftie);
        EXPECT_EQ(UserHandedness::Status->IsRightie(), c.rightie);
        EXPECT_EQ(UserHandedness::Status->IsUnsopported(), c.unsupported);
        EXPECT_EQ(active("left_flipper"), c.left_stays);
        EXPECT_EQ(active("right_flipper"), c.right_stays);
        // Picks a hand that flips the IsLeftie() answer in each case: left becomes right, while
        // right and none become left.
        scripted().next.dominant_hand = c.hand == rt::Hand::left ? rt::Hand::right : rt::Hand::left;
        h().frames(1);
        EXPECT_NE(UserHandedness::Status->IsLeftie(), c.leftie);  // nothing is cached
    }
}

TEST_F(DeviceSetup, OneHandednessLivesAcrossScenesAndLaterCopiesRemoveThemselves) {
    h().content().scene_text(0, "first", R"({"objects": [{"id": "hand", "behaviours": [{"type": "UserHandedness"}]}]})");
    h().content().scene_text(1, "second", R"({"objects": [{"id": "late_hand", "behaviours": [{"type": "UserHandedness"}]}]})");
    ASSERT_TRUE(h().start(0));
    // Status is already set once the scene has started, before any frame has run.
    UserHandedness* first = UserHandedness::Status.get();
    ASSERT_NE(first, nullptr);
    rt::scenes().load(1);
    h().frames(2);
    EXPECT_EQ(UserHandedness::Status.get(), first);
    // The later copy takes its whole object with it, not just the behaviour, while the first one
    // stays active after the scene change.
    EXPECT_EQ(test::object_named("late_hand"), nullptr);
    EXPECT_TRUE(first->object().active_in_hierarchy());
    EXPECT_EQ(rt::find_all<UserHandedness>().size(), 1u);
}

}  // namespace
