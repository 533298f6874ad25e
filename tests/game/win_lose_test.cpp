// The endings of an attempt: the win sequence (level raised and saved once, 9 s, +50 bonus,
// out through the loading scene), the lose sequence (3 s, then the next attempt) and the roadie.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/level_timer.h"
#include "game/ui/tips.h"
#include "runtime/components/timeline_player.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

// Looks at the stage at the end of every frame: after the sequences of the frame have run and
// before a replacing load takes the stage away.
class WinLoseProbe : public rt::Behaviour {
public:
    // One frame's findings, copied out as plain values so that they can still be read when the
    // controller has gone with its scene.
    struct Seen {
        bool bonus_active = false;
        bool win_in_progress = false;
    };
    // Static because the tests read it after the stage, and the probe with it, has been replaced.
    // It therefore gathers across scenes and tests and must be cleared before each run.
    static inline std::vector<Seen> seen;
    rt::Ref<Gameplay_Level_1> controller;

    void on_start() override { start_sequence(watch()); }
    // Has no end of its own and takes one sample per frame for as long as the sequence is kept
    // running. The reference is tested each time round, so frames without a controller add
    // nothing.
    rt::Sequence watch() {
        for (;;) {
            co_await rt::end_of_frame;
            if (controller)
                seen.push_back({controller->ui_bonustime && controller->ui_bonustime->active_self(),
                                controller->win_in_progress});
        }
    }
};

// Runs during static initialisation, before any test, so that scene JSON can name the probe in
// "type" and set its "controller" field by id.
const rt::Registration<WinLoseProbe> probe_registration(
    "WinLoseProbe", [](auto& t) { t.field("controller", &WinLoseProbe::controller); });

using nlohmann::json;

// Each name serves three times in stage(): as the MM_AudioManager field, as the id that field
// refers to and as the id of the AudioSource object. A new entry must therefore match a field name
// of the manager exactly.
const char* const sounds[] = {"drums_2",     "win_1",
                              "loose_1",     "voice_youwinlevelup",
                              "voice_hittheskillshot", "voice_tip_hitthepinball",
                              "voice_tip_liteupbeforetimerunsout", "voice_tip_dontletpinballbehindyou",
                              "voice_tip_liteuptowin"};

struct StageOptions {
    bool labels = true;    // the level display's label and the win sequence's second label
    bool timeline = true;  // the lose sequence's timeline
};

// A stage with the controller, the Win and Loose objects with their sequences, the level
// display and achievements, a level timer of 30 s, the ball on its launcher, the tips with a
// skill shot, the audio and effect managers and the bonus-time display.
std::string stage(StageOptions options) {
    // The json library turns a brace list made up wholly of string-and-value pairs into an object
    // and any other list into an array. That is why a single component or behaviour sits in one
    // more pair of braces: it must become an array of one.
    json objects = json::array();
    objects.push_back({{"id", "controller"},
                       {"tag", "mgr_gameplay"},
                       {"behaviours",
                        {{{"type", "Gameplay_Level_1"},
                          {"mission_skillshot", "mission"},
                          {"Win", "win"},
                          {"Loose", "loose"},
                          {"ball", "ball"},
                          {"ui_bonustime", "bonus"},
                          {"_leveltimer", "timer"}},
                         {{"type", "WinLoseProbe"}, {"controller", "controller"}}}}});
    // Inactive at first, since enabling the object is what sets its sequence going. The odd
    // position lets a test recognise where the explosion was put, and 6 is the index under which
    // the next scene is stored.
    objects.push_back({{"id", "win"},
                       {"active", false},
                       {"transform", {{"position", {1, 2, 3}}}},
                       {"behaviours",
                        {{{"type", "Win_Sequence"},
                          {"ball", "ball"},
                          {"_score_level_value", "level_display"},
                          {"text_level_value", options.labels ? "level_text" : ""},
                          {"level_to_load_int", 6}}}}});
    objects.push_back({{"id", "loose"},
                       {"active", false},
                       {"behaviours",
                        {{{"type", "Loose_Sequence"},
                          {"ball", "ball"},
                          {"_timeline_notrequired", options.timeline ? "timeline" : ""}}}}});
    // The display's label sits on the same object, so the behaviour refers to its own id. With
    // labels off the TextLabel stays in the scene and just the reference to it is dropped.
    objects.push_back({{"id", "level_display"},
                       {"components", {{{"type", "TextLabel"}}}},
                       {"behaviours",
                        {{{"type", "Score_Level_Value"},
                          {"level_value_text_label", options.labels ? "level_display" : ""},
                          {"_visor_achievements", "achievements"}}}}});
    objects.push_back({{"id", "level_text"}, {"components", {{{"type", "TextLabel"}}}}});
    objects.push_back({{"id", "achievements"}, {"behaviours", {{{"type", "Visor_Achievements"}}}}});
    objects.push_back({{"id", "timeline"}, {"components", {{{"type", "TimelinePlayer"}, {"duration", 5}}}}});
    objects.push_back({{"id", "bonus"},
                       {"active", false},
                       {"components", {{{"type", "TextLabel"}}}},
                       {"behaviours", {{{"type", "FreeTime"}}}}});
    // Without gravity or launch force the ball rests where it is put, so the tests can compare its
    // position exactly instead of allowing for drift.
    objects.push_back({{"id", "ball"},
                       {"tag", "ball"},
                       {"transform", {{"position", {0, 1, 1}}}},
                       {"components",
                        {{{"type", "RigidBody"}, {"use_gravity", false}}, {{"type", "SphereCollider"}, {"radius", 0.1}}}},
                       {"behaviours", {{{"type", "Launch_Object_Projectile"}, {"launch_force", {0, 0, 0}}}}}});
    objects.push_back({{"id", "timer"},
                       {"behaviours",
                        {{{"type", "Level_Timer"}, {"level_time_int", 30}, {"text", "timer_label"}, {"hittheball_text", "prompt"}}}}});
    objects.push_back({{"id", "timer_label"}, {"components", {{{"type", "TextLabel"}}}}});
    objects.push_back({{"id", "prompt"}, {"active", false}});
    objects.push_back({{"id", "mission"},
                       {"behaviours", {{{"type", "SkillShot"}, {"text", "skill_label"}, {"target", "skill_target"}}}}});
    objects.push_back({{"id", "skill_label"}, {"components", {{{"type", "TextLabel"}}}}});
    objects.push_back({{"id", "skill_target"}, {"parent", "mission"}});
    objects.push_back({{"id", "tips"},
                       {"tag", "tips"},
                       {"behaviours",
                        {{{"type", "Tips"},
                          {"blackout_sphere", "blackout"},
                          {"tip_title", "tip_title"},
                          {"tip1", "tip1"},
                          {"tip2", "tip2"},
                          {"tip3", "tip3"},
                          {"tip4", "tip4"},
                          {"_audiomanager", "audio"},
                          {"_skillshot", "mission"}}}}});
    for (const char* id : {"blackout", "tip_title", "tip1", "tip2", "tip3", "tip4"})
        objects.push_back({{"id", id}, {"active", false}});
    // Fields and sources are both filled from the one list. All sources share a single clip,
    // because the tests tell sounds apart by the play count of their object and not by what is
    // heard.
    json audio = {{"type", "MM_AudioManager"}};
    for (const char* id : sounds) audio[id] = id;
    objects.push_back({{"id", "audio"}, {"tag", "audiomanager"}, {"behaviours", {audio}}});
    for (const char* id : sounds)
        objects.push_back({{"id", id}, {"parent", "audio"}, {"components", {{{"type", "AudioSource"}, {"clip", "blip"}}}}});
    objects.push_back({{"id", "vfx"},
                       {"tag", "vfxmanager"},
                       {"behaviours", {{{"type", "VFX_Manager"}, {"explosion_1", "explosion"}, {"_audiomanager", "audio"}}}}});
    objects.push_back({{"id", "explosion"}});
    return json{{"objects", objects}}.dump();
}

// The scene after the win: a timer of 20 s, which sets up on start with the banked bonus.
const char* const next_level = R"({"objects": [{"id": "next_timer", "behaviours": [
    {"type": "Level_Timer", "level_time_int": 20}]}]})";

class WinLose : public flow_test::RecordTest {
protected:
    // The base class prepares the record first; the probe's samples are static and would otherwise
    // carry over from the test before.
    void SetUp() override {
        flow_test::RecordTest::SetUp();
        WinLoseProbe::seen.clear();
    }
    // The indices matter: 0 is the loading scene that a win passes through, 5 the stage and 6 the
    // level that the win sequence names. All the content must be in place before rig.start() loads
    // the stage.
    bool start(StageOptions options = {}) {
        test::write_file(rig.content().dir() / "audio" / "blip.json", R"({"length": 100})");
        rig.content().scene_text(0, "loading", flow_test::loading_scene);
        rig.content().scene_text(5, "stage", stage(options));
        rig.content().scene_text(6, "next", next_level);
        if (!rig.start(5)) return false;
        rig.frames(1);  // every behaviour has started
        return true;
    }
    // Throws when an id is missing, so a typing mistake fails the test with the name in the
    // message and not through a null pointer. It looks objects up in the running engine, so it
    // also serves tests that start a rig of their own.
    static rt::SceneObject& obj(const std::string& id) {
        rt::SceneObject* o = test::object_named(id);
        if (!o) throw std::runtime_error("no object " + id);
        return *o;
    }
    static Gameplay_Level_1& controller() { return *obj("controller").get<Gameplay_Level_1>(); }
    static MM_AudioManager& audio() { return *obj("audio").get<MM_AudioManager>(); }
    // Counts from the start of the scene and does not reset, so tests compare totals or take a
    // reading beforehand.
    static uint32_t plays(const std::string& id) { return obj(id).get<rt::AudioSource>()->play_count(); }
    static bool active(const std::string& id) { return obj(id).active_self(); }
    static std::string text(const std::string& id) { return obj(id).get<rt::TextLabel>()->text; }
    // Lights all thirteen flags as the targets would, and lets the controller see it.
    static void light_all() {
        Gameplay_Level_1& c = controller();
        // Every flag is set before the one check that follows, so the controller goes from nothing
        // lit to a complete set and the win starts inside this call, with no frame in between.
        for (bool* flag : {&c.pa_l, &c.pa_r, &c.monitor_l, &c.monitor_r, &c.amp_l, &c.amp_r, &c.musician_l,
                           &c.musician_m, &c.musician_r, &c.merch_table, &c.merch_sign_l, &c.sound_table,
                           &c.sound_sign_1})
            *flag = true;
        c.check_if_game_win();
    }
    flow_test::Rig rig;
};

// Each row plays a whole run from a different saved level: a first win with nothing stored, then
// both sides of the mark, where 11 to 12 leaves win_13_completed unset and 12 to 13 sets it.
TEST_F(WinLose, AWinRaisesAndSavesTheLevelOnceCelebratesAndLeavesForTheNextLevel) {
    struct Row {
        int32_t saved_level;  // -1: nothing saved yet
        int32_t level_after;
        bool win_13;
    };
    for (const Row row : {Row{-1, 1, false}, Row{11, 12, false}, Row{12, 13, true}}) {
        SCOPED_TRACE(row.level_after);
        // Puts the static record back to how the process began, so that a row cannot inherit the
        // level, bonus or win flag of the one before.
        flow_test::record_at_process_start.restore();
        WinLoseProbe::seen.clear();
        // A rig per row gives each its own store and scene history; the fixture's rig stays
        // unstarted. The steps of start() are repeated here because the saved level has to be in
        // the store before the stage loads.
        flow_test::Rig run;
        test::write_file(run.content().dir() / "audio" / "blip.json", R"({"length": 100})");
        run.content().scene_text(0, "loading", flow_test::loading_scene);
        run.content().scene_text(5, "stage", stage({}));
        run.content().scene_text(6, "next", next_level);
        if (row.saved_level >= 0) run.store().preset("level", row.saved_level);
        ASSERT_TRUE(run.start(5));
        run.frames(1);
        // The stage opens showing the level as saved, and 0 when nothing was.
        EXPECT_EQ(text("level_display"), std::to_string(row.level_after - 1));

        light_all();
        EXPECT_EQ(Score_Mgr::level, row.level_after);
        EXPECT_EQ(Score_Mgr::win_13_completed, row.win_13);
        // The list fixes the order as well as the number of calls: the value is set before the
        // save that writes it. Comparing it again at the end of the row shows that the nine
        // seconds and the scene change save nothing more.
        const std::vector<std::string> saved = {"set level=" + std::to_string(row.level_after), "save"};
        EXPECT_EQ(run.store_calls(), saved);
        EXPECT_EQ(text("level_display"), std::to_string(row.level_after));
        EXPECT_EQ(text("level_text"), std::to_string(row.level_after));
        EXPECT_EQ(Score_Mgr::free_time, 50);
        EXPECT_EQ(audio().drums_track_time, 10.0f);
        EXPECT_EQ(audio().bass_track_time, 10.0f);
        EXPECT_EQ(audio().guitar_track_time, 10.0f);
        EXPECT_EQ(plays("win_1"), 1u);
        EXPECT_EQ(plays("voice_youwinlevelup"), 1u);
        EXPECT_EQ(plays("drums_2"), 2u);  // its own and the explosion's
        EXPECT_EQ(obj("explosion").world_position(), (rt::Vec3{1, 2, 3}));
        // The ball is taken from its launch point at {0, 1, 1} as soon as the attempt ends; the
        // lose sequence uses the same spot.
        EXPECT_EQ(obj("ball").world_position(), (rt::Vec3{0, -2, 0}));

        // Stops a tenth of a second short of the 9 s, when the stage must still be loaded, the win
        // still running and the bonus not yet shown.
        run.seconds(8.9);
        EXPECT_EQ(run.scenes_now(), std::vector<int>{5});
        EXPECT_TRUE(controller().win_in_progress);
        EXPECT_FALSE(WinLoseProbe::seen.back().bonus_active);
        // Loading takes a number of frames that the test does not fix, so it runs until the next
        // level is the sole scene, with 60 as the limit.
        ASSERT_TRUE(run.run_until([&] { return run.scenes_now() == std::vector<int>{6}; }, 60));
        // The last look at the stage: bonus shown and the win over, in the frame that left.
        EXPECT_TRUE(WinLoseProbe::seen.back().bonus_active);
        EXPECT_FALSE(WinLoseProbe::seen.back().win_in_progress);
        // The stage, then the loading scene, then the next level: the win must not jump straight
        // from 5 to 6.
        EXPECT_EQ(run.loaded_indices(), (std::vector<int>{5, 0, 6}));
        EXPECT_EQ(Score_Mgr::level_to_load, 6);
        EXPECT_EQ(Score_Mgr::free_time, 50);
        run.frames(1);  // the next level's timer starts
        EXPECT_EQ(Score_Mgr::play_time, 20 + 50);  // the next level's timer, with the bonus
        EXPECT_EQ(run.store_calls(), saved);       // saved once per win
    }
}

// The text components are still in the scene and only the references to them are left out. Their
// staying blank shows that nothing wrote to them by another route, while the level still goes from
// nothing saved to 1.
TEST_F(WinLose, WithoutItsLabelsTheLevelStillRisesAndIsSaved) {
    ASSERT_TRUE(start({.labels = false, .timeline = true}));
    light_all();
    EXPECT_EQ(Score_Mgr::level, 1);
    EXPECT_EQ(rig.store_calls(), (std::vector<std::string>{"set level=1", "save"}));
    EXPECT_EQ(text("level_display"), "");
    EXPECT_EQ(text("level_text"), "");
}

TEST_F(WinLose, TheLoseSequenceWaitsThreeSecondsThenStartsTheNextAttempt) {
    ASSERT_TRUE(start());
    rt::TimelinePlayer& timeline = *obj("timeline").get<rt::TimelinePlayer>();
    // Moves the timeline well away from its beginning, so that the reading below 0.2 s at the end
    // can come only from a restart.
    timeline.set_time(2.0);
    rig.seconds(2.5);  // the first tip is over
    // Taken as a baseline so that the later check counts one new play, whatever has sounded up to
    // now.
    const uint32_t tip_voice_before = plays("voice_tip_liteupbeforetimerunsout");
    controller().level_loose();
    EXPECT_TRUE(active("loose"));
    EXPECT_EQ(obj("ball").world_position(), (rt::Vec3{0, -2, 0}));
    EXPECT_EQ(audio().drums_track_time, 0.0f);
    EXPECT_EQ(audio().bass_track_time, 0.0f);
    EXPECT_EQ(audio().guitar_track_time, 0.0f);
    // drums_2 sounds twice in a lose sequence, once on entering and once on leaving, so a count of
    // 1 here and 2 later marks its two ends.
    EXPECT_EQ(plays("drums_2"), 1u);
    EXPECT_EQ(plays("loose_1"), 1u);
    // The count at the moment of the loss. Nearly three seconds later it must be the same, which a
    // timer still running would not manage.
    const int32_t held = Score_Mgr::play_time;

    rig.seconds(2.9);
    EXPECT_TRUE(active("loose"));
    EXPECT_EQ(Score_Mgr::play_time, held);  // the count holds
    EXPECT_TRUE(obj("timer").get<Level_Timer>()->player_lost);
    EXPECT_FALSE(active("tip2"));

    // Brings the total to 3.05 s, so the end of the sequence is pinned between 2.9 and 3.05 s
    // after the loss.
    rig.seconds(0.15);
    EXPECT_FALSE(active("loose"));
    EXPECT_EQ(plays("drums_2"), 2u);
    EXPECT_FALSE(obj("timer").get<Level_Timer>()->player_lost);
    // A lower bound and not an exact 30, since the fresh count may already have taken its first
    // step in the moments after the reset.
    EXPECT_GE(Score_Mgr::play_time, 29);  // set up again to 30 s
    EXPECT_EQ(obj("ball").world_position(), (rt::Vec3{0, 1, 1}));  // back at its launch point
    EXPECT_TRUE(active("tip2"));  // the next tip
    EXPECT_EQ(plays("voice_tip_liteupbeforetimerunsout"), tip_voice_before + 1);
    EXPECT_TRUE(timeline.is_playing());
    EXPECT_LT(timeline.time(), 0.2);
}

// The second loss comes at 1 s. The sequence must neither start over nor run twice, though the
// attempt counter still moves for both losses.
TEST_F(WinLose, ASecondLossWithinTheThreeSecondsStartsNoSecondSequence) {
    ASSERT_TRUE(start());
    controller().level_loose();
    rig.seconds(1);
    controller().level_loose();
    EXPECT_EQ(Score_Mgr::take, 3);  // counted all the same
    EXPECT_EQ(plays("loose_1"), 1u);
    // Had the second loss restarted the wait, the object would stay active until 4 s, so being
    // inactive at 3.1 s shows that the first loss sets the time.
    rig.seconds(2.1);  // 3.1 s after the first loss
    EXPECT_FALSE(active("loose"));
    EXPECT_EQ(plays("drums_2"), 2u);
    // Reaches 4.6 s, past the 4 s at which a sequence begun by the second loss would end and play
    // drums_2 a third time.
    rig.seconds(1.5);
    EXPECT_EQ(plays("drums_2"), 2u);
    EXPECT_EQ(plays("loose_1"), 1u);
}

// The timeline object exists but the sequence does not refer to it, so it must stay stopped. The
// ball back at its launch point shows that the rest of the ending ran without it.
TEST_F(WinLose, WithoutItsTimelineTheLoseSequenceStillEnds) {
    ASSERT_TRUE(start({.labels = true, .timeline = false}));
    controller().level_loose();
    rig.seconds(3.1);
    EXPECT_FALSE(active("loose"));
    EXPECT_FALSE(obj("timeline").get<rt::TimelinePlayer>()->is_playing());
    EXPECT_EQ(obj("ball").world_position(), (rt::Vec3{0, 1, 1}));
}

TEST(RoadieLoose, TheFlashlightBlinksThreeTimesAfterOneAndAHalfSeconds) {
    test::EngineHarness h;
    h.content().scene_text(0, "roadie", R"({"objects": [
        {"id": "roadie", "active": false}, {"id": "flashlight", "active": true},
        {"id": "show", "active": false,
         "behaviours": [{"type": "Roadie_Loose", "roadie": "roadie", "flashlight": "flashlight"}]}]})");
    ASSERT_TRUE(h.start(0));
    // Both references are kept over the two rounds, which is sound because the scene is loaded
    // once and the objects are merely switched on and off.
    rt::SceneObject& roadie = *test::object_named("roadie");
    rt::SceneObject& flashlight = *test::object_named("flashlight");
    for (int round = 0; round < 2; ++round) {  // the next enable runs the show again
        SCOPED_TRACE(round);
        // Enabling acts at once: the roadie appears and the flashlight, lit in the scene file,
        // goes dark before another frame runs. That is the state the recording below starts from.
        test::object_named("show")->set_active(true);
        EXPECT_TRUE(roadie.active_self());
        EXPECT_FALSE(flashlight.active_self());
        // Frame by frame at 90 fps: the game time of each switch of the flashlight.
        std::vector<double> switches;
        bool on = false;
        const double began = h.engine().clock().game_time();
        // 270 frames make 3 s, half a second beyond the last expected switch, so an extra blink
        // would be caught by the count. Changes alone are stored: even entries are switches on,
        // odd ones off.
        for (int f = 0; f < 3 * 90; ++f) {
            h.frames(1);
            if (flashlight.active_self() != on) {
                on = !on;
                switches.push_back(h.engine().clock().game_time() - began);
            }
        }
        const double expected[] = {1.5, 1.7, 1.9, 2.1, 2.3, 2.5};
        // Fatal on purpose, as the loop after it reads six entries. The tolerance there is a frame
        // and a half, about 0.017 s, because a switch can be seen only at a frame's end.
        ASSERT_EQ(switches.size(), 6u);
        for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(switches[i], expected[i], 1.5 / 90) << i;
        EXPECT_TRUE(roadie.active_self());  // stays visible afterwards
        // The object must be off before the next round, or setting it active would change nothing
        // and the show would not run again.
        test::object_named("show")->set_active(false);
    }
}

}  // namespace
