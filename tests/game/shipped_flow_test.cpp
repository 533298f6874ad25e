// The shipped game's flow and device setup, on the real content: focus pauses on the tethered
// headsets in every scene a player can be in, handedness reaches the stage, the skill shot's box
// reads right, the tutorial and the livestream have a way out, four won stages lead through the
// win scene home, banked bonus time survives a skill shot, the mirror ball and the launcher ball
// behave, and the game itself tells how every attempt ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/platform/user_handedness.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/skill_shot.h"
#include "runtime/audio/audio.h"
#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/pointer.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/time/clock.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/game/flow_fixture.h"

namespace {

using flow_test::json;
using flow_test::Rig;
using test::object_named;

// These are build indices. The stages are not consecutive: 5 and 6 come first, then 9 and 10, with
// the win scene at 8 between them, so the next stage cannot be found by adding one.
constexpr int loading = 0;
constexpr int home = 2;
constexpr int tutorial = 3;
constexpr int livestream = 4;
constexpr int stage_1 = 5;
constexpr int stage_2 = 6;
constexpr int win_scene = 8;
constexpr int stage_3 = 9;
constexpr int stage_4 = 10;
// Frame limits are passed to run_until as seconds times this, so it has to match the rig's fixed
// frame rate.
constexpr int fps = 90;

// The record back to its start, and no handedness left over from another engine.
class ShippedFlow : public flow_test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // Status is static and may still refer to an object of an earlier test's engine. A
        // leftover would make the new scene's own object look like the duplicate.
        UserHandedness::Status = nullptr;
    }
    void TearDown() override {
        UserHandedness::Status = nullptr;
        RecordTest::TearDown();
    }
};

// Throwing lets helpers that return references fail cleanly, where an ASSERT could not be used.
// GoogleTest reports the exception as a failure of that test. Inactive objects are found too,
// which the waits for "Loose" rely on.
rt::SceneObject& must_find(const std::string& name) {
    rt::SceneObject* o = object_named(name);
    if (!o) throw std::runtime_error("no object '" + name + "' is loaded");
    return *o;
}

// The result of get is dereferenced at once, so the named object must carry the component.
Gameplay_Level_1& controller() { return *must_find("Gameplay").get<Gameplay_Level_1>(); }
SkillShot& skill_shot() { return *must_find("Skill Shot").get<SkillShot>(); }
rt::ScriptedVr& input(Rig& rig) { return *rig.engine().vr().scripted(); }

// Events keep the order in which they were written, and the tests index the result by attempt or
// level.
std::vector<json> events_named(const Rig& rig, const std::string& name) {
    std::vector<json> out;
    for (const json& e : rig.events())
        if (e["event"] == name) out.push_back(e);
    return out;
}

void place_ball(rt::Vec3 where, rt::Vec3 velocity = {}) {
    rt::SceneObject& ball = must_find("Pinball");
    rt::RigidBody& body = *ball.get<rt::RigidBody>();
    body.set_velocity({});
    // The ball is kinematic while it is moved, so the physics does not act on it during the jump.
    // The old speed is cleared first and the new one given last, once the body is dynamic again,
    // so the throw depends on the arguments alone.
    body.set_kinematic(true);
    ball.set_world_position(where);
    body.set_kinematic(false);
    body.set_velocity(velocity);
}

// Every target lit at once, through the controller's own check: the win as a player earns it.
void win_now() {
    Gameplay_Level_1& c = controller();
    // Six flags here, three musicians and four table and sign flags make thirteen, the same number
    // given to the counter below.
    c.pa_l = c.pa_r = c.monitor_l = c.monitor_r = c.amp_l = c.amp_r = true;
    c.musician_l = c.musician_m = c.musician_r = true;
    c.merch_table = c.merch_sign_l = c.sound_table = c.sound_sign_1 = true;
    // The counter is kept apart from the flags, so setting the flags alone would leave the two
    // disagreeing. The event written for the win reports this 13 as targets_lit.
    Score_Mgr::remaining_collectibles = 13;
    // Going through the controller's check runs the real win sequence. Callers must then let
    // frames pass until the next scene arrives.
    c.check_if_game_win();
}

// Stricter than looking for the index in the list: a scene left over beside it makes this false.
bool only_scene_is(const Rig& rig, int index) { return rig.scenes_now() == std::vector<int>{index}; }
// The home scene adds the song scenes to itself.
bool at_home(const Rig& rig) { return !rig.scenes_now().empty() && rig.scenes_now().front() == home; }

// Points the controller from the head at `target` and pulls the trigger for one frame.
void press(Rig& rig, const std::string& target) {
    rt::ScriptedVr& vr = input(rig);
    const rt::Vec3 head = must_find("Head Camera").world_position();
    const rt::Vec3 at = must_find(target).world_position();
    // The device takes raw poses, so the wanted world pose is converted to tracking space and then
    // to a raw pose. Setting the world pose directly would aim wrongly wherever those spaces
    // differ.
    vr.set_pose(rt::Hand::right, rt::vr().raw_pose(rt::world_to_tracking({head, rt::look_rotation(at - head)})));
    // One frame with the new aim comes before the trigger, so the pointer is already on the target
    // when the press is seen. The release takes effect in the first frame the caller runs
    // afterwards.
    rig.frames(1);
    vr.set_button(rt::Hand::right, rt::Button::trigger, true);
    rig.frames(1);
    vr.set_button(rt::Hand::right, rt::Button::trigger, false);
}

// --- Focus ---

TEST_F(ShippedFlow, OnATetheredHeadsetLosingFocusHoldsTheStageTimerAndItsSound) {
    // The same steps run with one headset type that must pause and one that must not, so the
    // second case shows that the hold comes from the headset type and not from the focus flags
    // alone.
    struct Case {
        int32_t headset_type;
        bool pauses;
    };
    for (const Case c : {Case{4097, true}, Case{0, false}}) {
        SCOPED_TRACE(c.headset_type);
        // The second case would otherwise start from the times and scores the first one left
        // behind in the static record.
        flow_test::record_at_process_start.restore();
        Rig rig;
        ASSERT_TRUE(rig.start_real(stage_1));
        input(rig).next.headset_type = c.headset_type;
        rig.seconds(2.6);
        const rt::AudioSource& drums = *must_find("snd_song_drums").get<rt::AudioSource>();
        const int32_t play_time = Score_Mgr::play_time;
        const double drums_at = drums.time();
        const double game_time = rig.now();

        input(rig).next.input_focus = false;  // the window (or the system overlay) took focus
        input(rig).next.vr_focus = false;
        rig.seconds(3);
        if (c.pauses) {
            EXPECT_EQ(Score_Mgr::play_time, play_time) << "the countdown holds";
            EXPECT_TRUE(rt::audio().paused());
            // One and a half frames of tolerance, because the frame in which the loss is noticed
            // may still move time forward. That is about 0.017 s against the 3 s spent without
            // focus.
            EXPECT_NEAR(drums.time(), drums_at, 1.5 / fps) << "the band holds";
            EXPECT_NEAR(rig.now(), game_time, 1.5 / fps) << "game time holds from the frame after";
        } else {
            // Three seconds hold at least two ticks of a one-second countdown wherever in a second
            // they begin.
            EXPECT_LE(Score_Mgr::play_time, play_time - 2) << "the countdown runs on";
            EXPECT_FALSE(rt::audio().paused());
            EXPECT_NEAR(rig.now(), game_time + 3, 0.05);
        }

        input(rig).next.input_focus = true;
        input(rig).next.vr_focus = true;
        rig.seconds(2.1);
        EXPECT_FALSE(rt::audio().paused());
        // 2.1 s hold two whole ticks. This tells something new for the pausing case only, as the
        // other one had already counted down during the loss.
        EXPECT_LE(Score_Mgr::play_time, play_time - 2) << "and runs again once focus is back";
    }
}

TEST_F(ShippedFlow, EverySceneAPlayerCanBeInPausesForFocusOnATetheredHeadset) {
    // The loading scene is passed through in a few frames; the song scenes join another scene.
    for (int index : {1, home, tutorial, livestream, stage_1, stage_2, 7, win_scene, stage_3, stage_4}) {
        SCOPED_TRACE(index);
        Rig rig;
        ASSERT_TRUE(rig.start_real(index));
        // A second headset type that must pause, different from the 4097 used in the test above.
        input(rig).next.headset_type = 4098;
        rig.frames(2);
        ASSERT_EQ(rig.scenes_now().front(), index);
        // Only the input focus is lost this time. vr_focus stays as it was, so this loss alone has
        // to pause the game.
        input(rig).next.input_focus = false;
        rig.frames(2);
        // Exact comparison is fine here: the scale is set to 0 and 1, not faded towards them.
        EXPECT_EQ(rt::time().time_scale(), 0.0f);
        EXPECT_TRUE(rt::audio().paused());
        input(rig).next.input_focus = true;
        rig.frames(2);
        EXPECT_EQ(rt::time().time_scale(), 1.0f);
        EXPECT_FALSE(rt::audio().paused());
    }
}

// --- Handedness ---

TEST_F(ShippedFlow, TheHandReportedAtLaunchIsKnownOnTheStage) {
    struct Case {
        rt::Hand hand;
        bool left, right;
    };
    // The third case has no dominant hand at all. Both sides must then be false and the
    // unsupported answer true, so neither hand is taken as a default.
    for (const Case c : {Case{rt::Hand::left, true, false}, Case{rt::Hand::right, false, true},
                         Case{rt::Hand::none, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.hand));
        flow_test::record_at_process_start.restore();
        // SetUp clears this once for the test, while the loop builds three engines, so it is
        // cleared again for each of them.
        UserHandedness::Status = nullptr;
        Rig rig;
        ASSERT_TRUE(rig.start_real(loading));
        // Set before the first frame, so the hand is already there when the home scene's object
        // asks for it.
        input(rig).next.dominant_hand = c.hand;
        ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 5 * fps));
        // Kept only to compare identities later: the stage must end up with this very object and
        // not with an equal one of its own.
        const UserHandedness* from_home = UserHandedness::Status.get();
        ASSERT_NE(from_home, nullptr) << "the home scene creates it";

        Score_Mgr::level_to_load = stage_1;
        rt::scenes().load(loading, rt::LoadMode::replace);
        // Waiting for the stage to be the only scene makes sure that home is gone, so the object
        // can only have survived by being kept across loads.
        ASSERT_TRUE(rig.run_until([&] { return only_scene_is(rig, stage_1); }, 5 * fps));
        // The stage brings its own copy, and this frame gives it time to find the existing one and
        // remove itself before the objects are counted.
        rig.frames(1);
        EXPECT_EQ(UserHandedness::Status.get(), from_home) << "the one from home lives on";
        EXPECT_EQ(rt::find_all<UserHandedness>().size(), 1u) << "the stage's copy removed itself";
        EXPECT_EQ(from_home->IsLeftie(), c.left);
        EXPECT_EQ(from_home->IsRightie(), c.right);
        EXPECT_EQ(from_home->IsUnsopported(), !c.left && !c.right);
    }
}

TEST_F(ShippedFlow, AStageStartedOnItsOwnHasTheHandToo) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    input(rig).next.dominant_hand = rt::Hand::left;
    // No home scene has run here, so the object in the stage has to become Status itself, within
    // its first frame.
    rig.frames(1);
    ASSERT_NE(UserHandedness::Status.get(), nullptr);
    EXPECT_TRUE(UserHandedness::Status->IsLeftie());
}

// --- The skill shot's box ---

// Nothing solid between the head and the point.
bool in_sight(rt::Vec3 point) {
    const rt::Vec3 head = must_find("Head Camera").world_position();
    rt::RaycastHit hit;
    // The ray stops 0.05 short of the point, so the surface the text sits on does not count as an
    // obstacle. For a point 3 units away it covers 2.95.
    return !rt::raycast(head, point - head, rt::length(point - head) - 0.05f, hit);
}

TEST_F(ShippedFlow, TheSkillShotIsCaptionedAndItsCountNeverShowsNegativeSeconds) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.frames(1);
    const rt::SceneObject& caption = must_find("Skill Shot Caption");
    ASSERT_EQ(caption.parent(), &must_find("Skill Shot")) << "part of the skill-shot group";
    EXPECT_EQ(caption.get<rt::TextLabel>()->text, "SKILL SHOT");
    const rt::TextLabel& count = *skill_shot().text;
    // The caption's ends and middle and the count, seen from where the player stands.
    for (float dx : {-0.4f, 0.0f, 0.4f}) EXPECT_TRUE(in_sight(caption.world_position() + rt::Vec3{dx, 0, 0})) << dx;
    // The caption and the count are separate objects at different places, so one being visible
    // says nothing about the other.
    EXPECT_TRUE(in_sight(count.object().world_position()));

    rig.seconds(2.0);
    skill_shot().target_hit();
    std::vector<std::string> shown;
    // 14 s are 1260 frames, enough for the count to pass zero and run on below it.
    for (int f = 0; f < 14 * fps; ++f) {
        rig.frames(1);
        EXPECT_TRUE(caption.active_in_hierarchy());
        // A text is stored only when it differs from the last one, so the list is the sequence of
        // what the player saw and not one entry per frame.
        if (shown.empty() || shown.back() != count.text) shown.push_back(count.text);
    }
    // Confirms that the count really went negative. Without this the check for minus signs could
    // pass because the count had merely stopped.
    EXPECT_LT(skill_shot().seconds_left(), -3) << "the count runs on underneath";
    for (const std::string& text : shown) EXPECT_TRUE(text.empty() || text[0] != '-') << text;
    EXPECT_EQ(shown.back(), "");
    // Zero itself must have been shown, so the label may go blank only after it and not in its
    // place.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "0"), shown.end());
}

// --- Ways out ---

TEST_F(ShippedFlow, TheTutorialsHomeButtonLeadsHome) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(tutorial));
    rig.frames(2);
    press(rig, "Home Button");
    ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 2 * fps));
    const std::vector<int> loads = rig.loaded_indices();
    // run_until stops in the frame home arrives, before home adds its song scenes, so home is
    // still the last entry.
    EXPECT_EQ((std::vector<int>(loads.end() - 3, loads.end())), (std::vector<int>{tutorial, loading, home}));
}

TEST_F(ShippedFlow, TheTutorialGoesHomeByItselfAfterThirtySeconds) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(tutorial));
    // Half a second short of the limit, so that leaving early and leaving late both fail.
    rig.seconds(29.5);
    EXPECT_TRUE(only_scene_is(rig, tutorial));
    ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 2 * fps));
    // The loading scene is the first step out, so its time marks the end of the tutorial more
    // closely than home's arrival does.
    const std::optional<double> left = rig.load_time(loading);
    ASSERT_TRUE(left.has_value());
    EXPECT_NEAR(*left, 30.0, 0.05);
}

TEST_F(ShippedFlow, TheLivestreamHasAHomeButtonFromTheStart) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(livestream));
    rig.frames(2);
    press(rig, "Home Button");
    ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 2 * fps));
    // The time counts from the start of the engine, so the whole way out, loading scene included,
    // takes less than a second.
    EXPECT_LT(rig.now(), 1.0);
    EXPECT_EQ(Score_Mgr::level_to_load, home);
}

// --- Four stages, the win scene, home ---

TEST_F(ShippedFlow, FourWonStagesMarkTheirLevelsAndLeadThroughTheWinSceneHome) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.frames(2);
    // The order of play, written out because the indices jump from 6 to 9.
    const int order[] = {stage_1, stage_2, stage_3, stage_4};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n + 1);
        ASSERT_TRUE(only_scene_is(rig, order[n]));
        rig.seconds(0.5);
        win_now();
        const int next = n < 3 ? order[n + 1] : win_scene;
        // Up to 11 s are allowed for the win sequence and the loading scene after it.
        ASSERT_TRUE(rig.run_until([&] { return only_scene_is(rig, next); }, 11 * fps));
        rig.frames(1);
        EXPECT_EQ(Score_Mgr::level, n + 1);
        const bool won[] = {Score_Mgr::win_level_1_won, Score_Mgr::win_level_2_won, Score_Mgr::win_level_3_won,
                            Score_Mgr::win_level_4_won};
        // Checks the flags that must still be false as well. After the second win they read true,
        // true, false, false.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(won[k], k <= n) << "level " << k + 1;
    }

    // The win scene shows its countdown and then goes home, not to itself.
    EXPECT_EQ(must_find("Countdown").get<rt::TextLabel>()->text, "9");
    ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 6 * fps));
    const std::vector<int> loads = rig.loaded_indices();
    EXPECT_EQ(loads, (std::vector<int>{stage_1, loading, stage_2, loading, stage_3, loading, stage_4, loading,
                                       win_scene, loading, home}));
    // Occurrences count from zero: the loading scene came up four times on the way to the win
    // scene, so index 4 is the fifth time, the one that leads home.
    EXPECT_NEAR(*rig.load_time(loading, 4) - *rig.load_time(win_scene), 5.0, 0.05);

    // Every flag is saved the moment it is set.
    const std::vector<std::string>& calls = rig.store_calls();
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        // The search works on the recorded calls to the store, so it sees the order of writes and
        // saves and not just the final values.
        const auto set = std::find(calls.begin(), calls.end(), "set win_level_" + std::to_string(k) + "_won=1");
        ASSERT_NE(set, calls.end());
        ASSERT_NE(set + 1, calls.end());
        // The save must be the very next call. Any other write in between would leave a moment in
        // which the won level could be lost.
        EXPECT_EQ(*(set + 1), "save");
    }
    EXPECT_EQ(rig.store().get("level"), 4);

    // And the event stream tells it.
    const std::vector<json> ends = events_named(rig, "attempt_end");
    ASSERT_EQ(ends.size(), 4u);
    for (const json& e : ends) EXPECT_EQ(e["result"], "won");
    const std::vector<json> ups = events_named(rig, "level_up");
    ASSERT_EQ(ups.size(), 4u);
    // The levels must come as 1, 2, 3, 4, in the order in which the stages were won.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ups[static_cast<size_t>(k)]["level"], k + 1);
}

// --- Banked bonus time ---

TEST_F(ShippedFlow, AWinSoonAfterASkillShotKeepsTheFiftyBankedSecondsForTheNextStage) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(2.5);
    skill_shot().target_hit();
    EXPECT_EQ(Score_Mgr::free_time, 10);
    // The win has to fall while the skill shot's display is still running, because that display
    // clears free_time when it ends and could wipe out the banked seconds.
    rig.seconds(1.0);  // the skill shot's "+10" still blinks
    win_now();
    ASSERT_TRUE(rig.run_until([&] { return only_scene_is(rig, stage_2); }, 11 * fps));
    // 50 and not 60: the skill shot's ten seconds belonged to the finished attempt and are not
    // carried over. It is not 0 either, so the end of the old display has not touched the bank.
    EXPECT_EQ(Score_Mgr::free_time, 50);
    rig.frames(1);
    // One frame lets the stage start and work out its time: the basic 30 s plus the 50 banked, 80
    // in all.
    EXPECT_EQ(Score_Mgr::play_time, 30 + 50);
    // The next stage's bonus display shows the banked seconds, then they are used up.
    bool shown = false;
    for (int f = 0; f < 3 * fps; ++f) {
        rig.frames(1);
        // The result is gathered over all the frames, because the text need only be there for part
        // of the three seconds.
        shown |= must_find("bonus_time").get<rt::TextLabel>()->text == "+50";
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(Score_Mgr::free_time, 0);
}

TEST_F(ShippedFlow, ALossSoonAfterASkillShotStillStartsTheNextAttemptWithoutItsBonus) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(2.5);
    skill_shot().target_hit();
    rig.seconds(1.0);
    // Dropping the ball into the reset zone is the ordinary way to lose, so the loss runs through
    // the game's own handling and not through a direct call.
    place_ball(must_find("Reset Zone").world_position());
    rig.frames(2);
    ASSERT_EQ(Score_Mgr::take, 2);
    // "Loose" being inactive again marks the end of the pause after a loss. The time for the new
    // attempt is only checked after that.
    ASSERT_TRUE(rig.run_until([] { return !must_find("Loose").active_self(); }, 4 * fps));
    // A bonus carried over by mistake would show as 40 here.
    EXPECT_EQ(Score_Mgr::play_time, 30) << "the skill shot's 10 s were this attempt's, shown and used up";
    EXPECT_EQ(Score_Mgr::free_time, 0);
}

// --- The mirror ball and the launcher ball ---

TEST_F(ShippedFlow, AHitSwellsTheMirrorBallByATenthOfItsOwnSize) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.frames(2);
    const rt::SceneObject& mirror = must_find("Mirror Ball");
    // The size is read from the scene, so the test expects a tenth of that and not a fixed amount.
    // With a scale of 2 the peak would be 2.2.
    const float own = mirror.local_scale().x;
    const uint32_t boings = mirror.get<rt::AudioSource>()->play_count();
    // The ball starts 0.8 below the mirror ball and flies straight up at 6 units a second, so it
    // gets there in well under the half second watched.
    place_ball(mirror.world_position() - rt::Vec3{0, 0.8f, 0}, {0, 6, 0});
    float largest = own;
    for (int f = 0; f < fps / 2; ++f) {
        rig.frames(1);
        // The swelling is brief, so the peak has to be caught over all the frames. A single look
        // at the end would find the old size.
        largest = std::max(largest, mirror.local_scale().x);
    }
    // Exactly one more play: none would mean the ball missed, and two would mean that one throw
    // counted twice.
    EXPECT_EQ(mirror.get<rt::AudioSource>()->play_count(), boings + 1) << "the ball hit it";
    EXPECT_NEAR(largest, own * 1.1f, 1e-4f);
    // The size must come back exactly. A small remainder after each hit would add up over a game.
    EXPECT_EQ(mirror.local_scale().x, own);
}

TEST_F(ShippedFlow, TheLauncherBallIsLaunchedAndFloatsInItsPlaneUntilTheBallHitsIt) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rt::SceneObject& launcher = must_find("Launcher Ball");
    const rt::Vec3 start = launcher.world_position();
    double furthest = 0;
    // 20 s are 1800 frames, with the limits checked in each one, so a brief trip outside them is
    // caught too. ASSERT ends the test at the first.
    for (int f = 0; f < 20 * fps; ++f) {
        rig.frames(1);
        const rt::Vec3 at = launcher.world_position();
        // Keeps the greatest distance reached, since the launcher ball may have drifted back near
        // its start by the end.
        furthest = std::max(furthest, static_cast<double>(rt::length(at - start)));
        ASSERT_NEAR(at.z, start.z, 1e-3f) << "the drift never carries it toward the player";
        ASSERT_LT(std::abs(at.x), 5.0f);
        ASSERT_GT(at.y, 0.8f);
        ASSERT_LT(at.y, 4.5f);
    }
    EXPECT_GT(furthest, 1.0) << "its launch force moved it";

    // The main ball hits it: two more seconds, and it is gone.
    const int32_t play_time = Score_Mgr::play_time;
    // The ball is placed 0.6 away along z and thrown along z, across the plane the launcher ball
    // floats in. It then meets it wherever the drift has taken it.
    place_ball(launcher.world_position() - rt::Vec3{0, 0, 0.6f}, {0, 0, 6});
    ASSERT_TRUE(rig.run_until([&] { return !launcher.active_self(); }, fps / 2));
    EXPECT_GE(Score_Mgr::play_time, play_time + 1);  // a tick of the timer may fall in between
    // Two seconds are added and at most one tick is taken off within the half second allowed, so
    // the gain is 1 or 2.
    EXPECT_LE(Score_Mgr::play_time, play_time + 2);
    EXPECT_EQ(launcher.world_position(), start) << "back at its start, for a later activation";
}

// --- The game tells how every attempt ends ---

TEST_F(ShippedFlow, APersonsRunWritesEveryEndedAttemptAndTheWonLevel) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(2.5);
    place_ball(must_find("Reset Zone").world_position());
    rig.frames(2);
    // The next attempt is cut short only after the pause that follows the loss. Otherwise the time
    // set below could be overwritten when the attempt begins.
    ASSERT_TRUE(rig.run_until([] { return !must_find("Loose").active_self(); }, 4 * fps));
    // With one second left the countdown runs out within the 1.5 s that follow, which gives the
    // second way to lose without waiting through a whole attempt.
    Score_Mgr::play_time = 1;
    rig.seconds(1.5);
    ASSERT_EQ(Score_Mgr::take, 3);
    ASSERT_TRUE(rig.run_until([] { return !must_find("Loose").active_self(); }, 4 * fps));
    rig.seconds(0.5);
    win_now();
    rig.frames(1);

    const std::vector<json> ends = events_named(rig, "attempt_end");
    // One event for each of the three attempts. A loss reported twice, or a win that also counted
    // as a loss, would change the number.
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0]["result"], "lost_reset_zone");
    EXPECT_EQ(ends[0]["take"], 1);
    // No target was hit before the ball was dropped, so the count is 0, against 13 for the win.
    EXPECT_EQ(ends[0]["targets_lit"], 0);
    EXPECT_EQ(ends[1]["result"], "lost_time");
    EXPECT_EQ(ends[1]["take"], 2);
    EXPECT_EQ(ends[2]["result"], "won");
    EXPECT_EQ(ends[2]["take"], 3);
    EXPECT_EQ(ends[2]["targets_lit"], 13);
    const std::vector<json> ups = events_named(rig, "level_up");
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0]["level"], 1);
    // The level goes up with the win alone, so its event must be later than the second loss.
    EXPECT_GT(ups[0]["time"].get<double>(), ends[1]["time"].get<double>());
}

}  // namespace
