// The level timer (the count, its bells, the prompt, the time-out and holding) and the bonus-time
// display's blink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/free_time.h"
#include "game/stage/level_timer.h"
#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/time/clock.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

std::string source(const std::string& id) {
    return R"({"id": ")" + id + R"(", "components": [{"type": "AudioSource", "clip": "click"}]})";
}

// A timer of `seconds`, the level controller it reports to, the main ball's strike state, the
// bells, and a bonus-time display that starts inactive.
std::string timer_scene(int seconds) {
    return R"({"objects": [)" + source("bell1") + "," + source("bell2") + "," + source("voice_time") + R"(,
        {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager",
            "bell_1": "bell1", "bell_2": "bell2", "voice_outoftime": "voice_time"}]},
        {"id": "msg_time", "active": false}, {"id": "msg_zone", "active": false}, {"id": "prompt"},
        {"id": "controller", "tag": "mgr_gameplay", "behaviours": [{"type": "Gameplay_Level_1",
            "ThisSceneIsLevel_1": false, "_leveltimer": "timer", "ranoutoftime": "msg_time", "resetzone": "msg_zone"}]},
        {"id": "ball", "tag": "ball", "behaviours": [{"type": "Ball_Hit"}]},
        {"id": "timer", "components": [{"type": "TextLabel"}], "behaviours": [{"type": "Level_Timer",
            "level_time_int": )" +
           std::to_string(seconds) + R"(, "text": "timer", "hittheball_text": "prompt", "_ballhit": "ball"}]},
        {"id": "bonus", "active": false, "components": [{"type": "TextLabel", "text": "idle"}],
         "behaviours": [{"type": "FreeTime"}]}]})";
}

struct Sample {
    double at;
    const char* label;
    uint32_t bell_1, bell_2;
    bool prompt;
};

class LevelTimer : public flow_test::RecordTest {
protected:
    bool start(int seconds = 30) {
        test::write_file(h.content().dir() / "audio" / "click.json", R"({"length": 0.2})");
        h.content().scene_text(0, "stage", timer_scene(seconds));
        return h.start(0);
    }
    // Runs frames until game time reaches `t` seconds.
    void run_to(double t) {
        while (rt::time().game_time() < t) h.frames(1);
    }
    static std::string label(const char* id = "timer") { return test::object_named(id)->get<rt::TextLabel>()->text; }
    static uint32_t plays(const char* id) { return test::object_named(id)->get<rt::AudioSource>()->play_count(); }
    static bool active(const char* id) { return test::object_named(id)->active_self(); }
    static Level_Timer& timer() { return *test::object_named("timer")->get<Level_Timer>(); }
    void expect_samples(const std::vector<Sample>& samples) {
        for (const Sample& s : samples) {
            SCOPED_TRACE(testing::Message() << "at " << s.at << " s");
            run_to(s.at);
            EXPECT_EQ(label(), s.label);
            EXPECT_EQ(plays("bell1"), s.bell_1);
            EXPECT_EQ(plays("bell2"), s.bell_2);
            EXPECT_EQ(active("prompt"), s.prompt);
        }
    }

    test::EngineHarness h;
};

TEST_F(LevelTimer, CountsDownRingsTheLastThreeSecondsAndTimesOutAtZero) {
    ASSERT_TRUE(start());
    // At once the label shows what play_time held when the timer was enabled: 0 at game start.
    EXPECT_EQ(label(), "0");
    h.frames(1);  // on start: the attempt's time is set up
    EXPECT_EQ(Score_Mgr::play_time, 30);
    EXPECT_EQ(label(), "0");
    EXPECT_FALSE(active("prompt"));
    expect_samples({{0.5, "0", 0, 0, false},
                    {1.5, "29", 0, 0, false},
                    {26.5, "4", 0, 0, false},
                    {27.5, "3", 0, 1, true},
                    {28.5, "2", 1, 1, true},
                    {29.5, "1", 1, 2, true}});
    EXPECT_EQ(Score_Mgr::take, 1);
    run_to(30.5);
    // At 0: a loss by time-out, reported to the level controller; the prompt goes.
    EXPECT_EQ(label(), "0");
    EXPECT_FALSE(active("prompt"));
    EXPECT_TRUE(timer().player_lost);
    EXPECT_EQ(Score_Mgr::take, 2);
    EXPECT_TRUE(active("msg_time"));
    EXPECT_FALSE(active("msg_zone"));
    EXPECT_EQ(plays("voice_time"), 1u);
    // Held: the count shows 0 every second and neither counts nor rings.
    run_to(33.5);
    EXPECT_EQ(Score_Mgr::play_time, 0);
    EXPECT_EQ(label(), "0");
    EXPECT_EQ(plays("bell1"), 1u);
    EXPECT_EQ(plays("bell2"), 2u);
    EXPECT_EQ(Score_Mgr::take, 2);
}

TEST_F(LevelTimer, TheLabelFirstShowsTheValueLeftFromBeforeAndBonusTimeIsAddedEachSetup) {
    Score_Mgr::play_time = 12;
    Score_Mgr::free_time = 5;
    ASSERT_TRUE(start());
    EXPECT_EQ(label(), "12");
    h.frames(1);
    EXPECT_EQ(Score_Mgr::play_time, 35);
    EXPECT_EQ(label(), "12");
    run_to(1.5);
    EXPECT_EQ(label(), "34");
    timer().time_setup();
    EXPECT_EQ(Score_Mgr::play_time, 35);
    EXPECT_EQ(Score_Mgr::free_time, 5);  // still banked: the next set-up adds it again
}

TEST_F(LevelTimer, AStrikeHidesThePromptAtTheNextTick) {
    ASSERT_TRUE(start());
    run_to(27.5);
    ASSERT_TRUE(active("prompt"));
    test::object_named("ball")->get<Ball_Hit>()->is_ball_hit = true;
    run_to(27.9);
    EXPECT_TRUE(active("prompt"));
    run_to(28.5);
    EXPECT_FALSE(active("prompt"));
    EXPECT_EQ(plays("bell1"), 1u);  // the bells ring whether or not the ball was struck
    run_to(29.5);
    EXPECT_FALSE(active("prompt"));
    EXPECT_EQ(plays("bell2"), 2u);
}

struct AddedTimeCase {
    const char* what;
    double add_at;           // half a second after the tick that left 2 s, or 1 s
    uint32_t bell_2_before;  // bell_2 plays when the 10 s are added
};

TEST_F(LevelTimer, SecondsAddedAfterABellHasRungDoNotRingItAgain) {
    // Only time_setup re-arms the bells: the count coming down past 3 and 2 again stays silent,
    // and only a bell that had not rung yet (the one at 1) still rings.
    const AddedTimeCase cases[] = {
        {"added at 2 s left: the 1-second bell is still to ring", 28.5, 1},
        {"added at 1 s left: all three have rung", 29.5, 2},
    };
    for (const AddedTimeCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineHarness run;
        test::write_file(run.content().dir() / "audio" / "click.json", R"({"length": 0.2})");
        run.content().scene_text(0, "stage", timer_scene(30));
        ASSERT_TRUE(run.start(0));
        while (rt::time().game_time() < c.add_at) run.frames(1);
        EXPECT_EQ(plays("bell2"), c.bell_2_before);
        Score_Mgr::play_time += 10;
        // Down past 3 and to 2 again: silent.
        while (rt::time().game_time() < 38.5) run.frames(1);
        EXPECT_EQ(Score_Mgr::play_time, 2);
        EXPECT_EQ(plays("bell1"), 1u);
        EXPECT_EQ(plays("bell2"), c.bell_2_before);
        while (rt::time().game_time() < 41.5) run.frames(1);
        EXPECT_EQ(plays("bell1"), 1u);
        EXPECT_EQ(plays("bell2"), 2u);
        EXPECT_EQ(Score_Mgr::take, 2);  // and it still times out at 0
        flow_test::record_at_process_start.restore();
    }
}

TEST_F(LevelTimer, ATickThatLandsAtOneRingsAllThreeBellsAtOnce) {
    ASSERT_TRUE(start());
    run_to(5.5);
    Score_Mgr::play_time = 2;
    run_to(5.9);
    EXPECT_EQ(plays("bell1") + plays("bell2"), 0u);
    run_to(6.5);
    EXPECT_EQ(label(), "1");
    EXPECT_EQ(plays("bell1"), 1u);
    EXPECT_EQ(plays("bell2"), 2u);
    EXPECT_TRUE(active("prompt"));
}

TEST_F(LevelTimer, AWonOrLostLevelHoldsTheCountUntilTheNextSetup) {
    for (bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "lost");
        test::EngineHarness run;
        test::write_file(run.content().dir() / "audio" / "click.json", R"({"length": 0.2})");
        run.content().scene_text(0, "stage", timer_scene(30));
        ASSERT_TRUE(run.start(0));
        while (rt::time().game_time() < 10.5) run.frames(1);
        (won ? timer().player_won : timer().player_lost) = true;
        while (rt::time().game_time() < 13.5) run.frames(1);
        EXPECT_EQ(Score_Mgr::play_time, 20);
        EXPECT_EQ(label(), "20");

        Score_Mgr::free_time = 3;
        timer().time_setup();
        EXPECT_FALSE(timer().player_won);
        EXPECT_FALSE(timer().player_lost);
        EXPECT_EQ(Score_Mgr::play_time, 33);
        while (rt::time().game_time() < 14.5) run.frames(1);
        EXPECT_EQ(label(), "32");
        flow_test::record_at_process_start.restore();
    }
}

TEST_F(LevelTimer, TheCountRunsOnlyWhileTheTimerIsEnabled) {
    ASSERT_TRUE(start());
    run_to(2.5);
    EXPECT_EQ(Score_Mgr::play_time, 28);
    timer().set_enabled(false);
    run_to(4.5);
    EXPECT_EQ(Score_Mgr::play_time, 28);
    timer().set_enabled(true);  // one count again, not two
    run_to(7.6);
    EXPECT_EQ(Score_Mgr::play_time, 25);
}

// --- The bonus-time display ---

class FreeTimeDisplay : public LevelTimer {
protected:
    // Frame by frame from now until `seconds` later: how many times the label turned on to `text`,
    // and whether it showed anything else but the empty text.
    struct Blinks {
        int ons = 0;
        bool other_text = false;
    };
    Blinks watch(double seconds, const std::string& text) {
        Blinks b;
        std::string before = label("bonus");
        const double until = rt::time().game_time() + seconds;
        while (rt::time().game_time() < until) {
            h.frames(1);
            const std::string now = label("bonus");
            if (now != before && now == text) ++b.ons;
            if (!now.empty() && now != text) b.other_text = true;
            before = now;
        }
        return b;
    }
};

TEST_F(FreeTimeDisplay, BlinksElevenTimesInTwoPointTwoSecondsThenClearsTheBonusAndHides) {
    ASSERT_TRUE(start());
    Score_Mgr::free_time = 50;
    rt::SceneObject& bonus = *test::object_named("bonus");
    const double shown = rt::time().game_time();
    bonus.set_active(true);
    EXPECT_EQ(label("bonus"), "");  // off first
    const Blinks b = watch(2.15, "+50");
    EXPECT_EQ(b.ons, 11);
    EXPECT_FALSE(b.other_text);
    EXPECT_TRUE(bonus.active_self());
    EXPECT_EQ(Score_Mgr::free_time, 50);
    run_to(shown + 2.25);
    EXPECT_FALSE(bonus.active_self());
    EXPECT_EQ(Score_Mgr::free_time, 0);
    timer().time_setup();
    EXPECT_EQ(Score_Mgr::play_time, 30);  // nothing left to add
}

TEST_F(FreeTimeDisplay, WithNoBonusItBlinksAnEmptyText) {
    ASSERT_TRUE(start());
    rt::SceneObject& bonus = *test::object_named("bonus");
    bonus.set_active(true);
    const Blinks b = watch(2.15, "+0");
    EXPECT_EQ(b.ons, 0);
    EXPECT_FALSE(b.other_text);
    run_to(rt::time().game_time() + 0.1);
    EXPECT_FALSE(bonus.active_self());
}

TEST_F(FreeTimeDisplay, ABlinkStartedByAnotherBehaviourShowsTheTextOfTheEarlierEnable) {
    ASSERT_TRUE(start());
    Score_Mgr::free_time = 5;
    rt::SceneObject& bonus = *test::object_named("bonus");
    bonus.set_active(true);
    run_to(rt::time().game_time() + 1.0);
    // As the skill shot does: a new bonus, and the display's blink as the caller's own sequence.
    Score_Mgr::free_time = 10;
    timer().start_sequence(bonus.get<FreeTime>()->mytimer());
    const Blinks b = watch(1.15, "+5");
    EXPECT_FALSE(b.other_text);
    // The display's own blink has ended: bonus cleared, display hidden; the second runs on.
    run_to(rt::time().game_time() + 0.1);
    EXPECT_FALSE(bonus.active_self());
    EXPECT_EQ(Score_Mgr::free_time, 0);
    Score_Mgr::free_time = 10;
    run_to(rt::time().game_time() + 1.1);
    EXPECT_EQ(Score_Mgr::free_time, 0);  // the second blink cleared it again at its end
}

}  // namespace
