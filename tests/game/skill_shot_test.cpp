// The skill shot: its countdown and disappearing, a hit by the main ball, balls that do not count,
// the reset after a lost attempt, and the five-second countdown display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/skill_shot.h"
#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/physics/physics.h"
#include "runtime/time/clock.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

// The id is spliced between two raw strings, so it must not need JSON escaping. Each source made
// here plays the clip "click", which a test has to write to the content folder before starting the
// run.
std::string source(const std::string& id) {
    return R"({"id": ")" + id + R"(", "components": [{"type": "AudioSource", "clip": "click"}]})";
}

// The mission with its label, target (1 m ahead of a resting ball of `ball_tag`), hit effect and
// bonus display; the managers; and a level controller for the stage's resets.
std::string skill_shot_scene(const std::string& ball_tag) {
    // The target starts inactive, so a test that finds it active knows that the mission switched
    // it on. The ball has no gravity and flies level: the target's near face is at z 0.95 and the
    // ball's radius is 0.05, so they touch when the ball's centre is at 0.90, about 0.09 s after a
    // throw at 10 m/s. The objects find each other by id, so renaming one means changing every
    // reference to it.
    return R"({"objects": [)" + source("bell1") + "," + source("drums1") + "," + source("voice_hit") + R"(,
        {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager",
            "bell_1": "bell1", "drums_1": "drums1", "voice_skillshothit": "voice_hit"}]},
        {"id": "explosion", "transform": {"position": [0, -5, 0]}},
        {"id": "vfx", "tag": "vfxmanager", "behaviours": [{"type": "VFX_Manager", "explosion_1": "explosion",
            "_audiomanager": "audio"}]},
        {"id": "bonus", "active": false, "components": [{"type": "TextLabel"}], "behaviours": [{"type": "FreeTime"}]},
        {"id": "mission", "components": [{"type": "TextLabel"}], "behaviours": [{"type": "SkillShot", "text": "mission",
            "target": "target", "freetime": "bonus", "skill_time_vfx": "sparks"}]},
        {"id": "target", "parent": "mission", "active": false, "transform": {"position": [0, 1, 1]},
         "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.1]}],
         "behaviours": [{"type": "SkillShotTarget", "skillshot_class": "mission"}]},
        {"id": "sparks", "parent": "mission"},
        {"id": "controller", "tag": "mgr_gameplay", "behaviours": [{"type": "Gameplay_Level_1",
            "ThisSceneIsLevel_1": false, "mission_skillshot": "mission"}]},
        {"id": "ball", "tag": ")" +
           ball_tag + R"(", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "RigidBody", "use_gravity": false, "continuous": true},
                        {"type": "SphereCollider", "radius": 0.05}]}]})";
}

class SkillShotTest : public flow_test::RecordTest {
protected:
    // Clip and scene are written before h.start, which runs the scene stored under the same index,
    // 0. The result must be asserted, as the helpers below look up objects of a running scene.
    bool start(const std::string& ball_tag = "ball") {
        test::write_file(h.content().dir() / "audio" / "click.json", R"({"length": 0.2})");
        h.content().scene_text(0, "stage", skill_shot_scene(ball_tag));
        return h.start(0);
    }
    // Takes an absolute game time, not a duration, and does nothing if that time has passed. It
    // steps whole frames, so it can overshoot by up to one; the tests therefore look near the
    // middle of a second, away from the moment the count changes.
    void run_to(double t) {
        while (rt::time().game_time() < t) h.frames(1);
    }
    // Throws the ball at the target and runs until the target is gone, at most a second.
    bool throw_ball() {
        // Needs a ball still in its starting place, since the flight goes straight along z from
        // there to the target.
        test::object_named("ball")->get<rt::RigidBody>()->set_velocity({0, 0, 10});
        const double until = rt::time().game_time() + 1.0;
        while (rt::time().game_time() < until) {
            h.frames(1);
            // Checked after every frame, so the caller gets control back in the very frame in
            // which the target went and can time later effects from it.
            if (!active("target")) return true;
        }
        // The target outlived the second. Callers assert the result, so a miss ends the test here
        // instead of failing in the checks on the reward.
        return false;
    }
    // The component is dereferenced unchecked, here and in the two helpers like it, so the id must
    // name an object that carries it.
    static std::string label(const char* id = "mission") { return test::object_named(id)->get<rt::TextLabel>()->text; }
    static uint32_t plays(const char* id) { return test::object_named(id)->get<rt::AudioSource>()->play_count(); }
    static bool active(const char* id) { return test::object_named(id)->active_self(); }
    static SkillShot& skill_shot() { return *test::object_named("mission")->get<SkillShot>(); }

    test::EngineHarness h;
};

TEST_F(SkillShotTest, WithoutAHitItCountsTenToZeroAndDisappearsASecondLater) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(active("target"));  // shown on creation
    EXPECT_FALSE(active("sparks"));
    EXPECT_EQ(label(), "10");
    // Sampled half a second after each change: k = 3 looks at 3.5 s and expects "7". The last
    // round, at 10.5 s, still finds the mission there with "0".
    for (int k = 0; k <= 10; ++k) {
        run_to(k + 0.5);
        EXPECT_EQ(label(), std::to_string(10 - k)) << "at " << k + 0.5 << " s";
        EXPECT_TRUE(active("mission"));
    }
    run_to(11.5);
    EXPECT_FALSE(active("mission"));
    EXPECT_EQ(label(), "") << "no negative seconds: the label is emptied before the sequence ends";
    // The number itself does go below zero; only the label hides it. The two have to be checked
    // apart.
    EXPECT_EQ(skill_shot().seconds_left(), -1);
    // Two more seconds show that nothing writes to the label again after the mission has gone.
    run_to(13.5);
    EXPECT_EQ(label(), "");
}

TEST_F(SkillShotTest, AHitByTheMainBallGivesTenSecondsAndKeepsTheMissionCountingOn) {
    ASSERT_TRUE(start());
    run_to(3.25);
    // A start value other than zero tells adding ten seconds (20 + 10 = 30) from setting the time
    // to ten.
    Score_Mgr::play_time = 20;
    MM_AudioManager& audio = *test::object_named("audio")->get<MM_AudioManager>();
    // A precondition for the checks on the track times further down: they must start low, or a
    // value above 5.9 would prove nothing about the hit.
    ASSERT_LT(audio.drums_track_time, 3.0f);
    ASSERT_TRUE(throw_ball());
    // Read straight after the throw, so it lies within a frame of the hit. The effect times below
    // count from it, while the countdown times stay absolute.
    const double hit = rt::time().game_time();

    EXPECT_TRUE(skill_shot().didwin);
    EXPECT_EQ(Score_Mgr::play_time, 30);
    EXPECT_EQ(Score_Mgr::free_time, 10);
    EXPECT_EQ(plays("bell1"), 1u);
    EXPECT_EQ(plays("drums1"), 1u);
    EXPECT_EQ(plays("voice_hit"), 1u);
    EXPECT_GT(audio.drums_track_time, 5.9f);  // the whole song comes up
    EXPECT_GT(audio.guitar_track_time, 5.9f);
    test::expect_near(test::object_named("explosion")->world_position(), {0, 1, 1});
    EXPECT_TRUE(active("sparks"));
    EXPECT_TRUE(active("bonus"));

    // The two looks, 0.35 s and 0.45 s after the hit, enclose the moment the sparks go out, with
    // some room for whole frames on either side.
    run_to(hit + 0.35);
    EXPECT_TRUE(active("sparks"));
    run_to(hit + 0.45);
    EXPECT_FALSE(active("sparks"));
    // The bonus display blinks the 10 s of bonus, then clears it and hides.
    bool shown_bonus = false;
    while (rt::time().game_time() < hit + 2.1) {
        h.frames(1);
        const std::string now = label("bonus");
        EXPECT_TRUE(now.empty() || now == "+10") << now;
        // Without this flag a display that stayed empty throughout would pass the check in the
        // loop.
        shown_bonus |= now == "+10";
    }
    EXPECT_TRUE(shown_bonus);
    run_to(hit + 2.3);
    EXPECT_FALSE(active("bonus"));
    EXPECT_EQ(Score_Mgr::free_time, 0);

    // Won: the mission stays and its count runs on below zero, showing nothing there.
    run_to(10.5);
    EXPECT_EQ(label(), "0");
    // The hit did not shift the count: 12 whole seconds have passed, and 10 - 12 = -2. An attempt
    // that was not won would have been gone by 11.5 s.
    run_to(12.5);
    EXPECT_TRUE(active("mission"));
    EXPECT_EQ(skill_shot().seconds_left(), -2);
    EXPECT_EQ(label(), "");
    EXPECT_FALSE(active("target"));
    // Still 20 + 10, so the bonus was paid once and not again while the count ran on.
    EXPECT_EQ(Score_Mgr::play_time, 30);
}

TEST_F(SkillShotTest, OnlyTheMainBallCounts) {
    for (const char* tag : {"multi_ball", "scenery"}) {
        SCOPED_TRACE(tag);
        // Each tag gets an engine of its own; the fixture's h is never started here. The static
        // helpers still work, because they look objects up by name and not through h.
        test::EngineHarness run;
        test::write_file(run.content().dir() / "audio" / "click.json", R"({"length": 0.2})");
        run.content().scene_text(0, "stage", skill_shot_scene(tag));
        ASSERT_TRUE(run.start(0));
        run.frames(2);
        test::object_named("ball")->get<rt::RigidBody>()->set_velocity({0, 0, 10});
        run.frames(45);
        // A ball flying freely at 10 m/s passes z 1 after 0.1 s. Being short of it after 45 frames
        // means the target stopped it, so the checks below are about a real contact and not a
        // miss.
        EXPECT_LT(test::object_named("ball")->world_position().z, 1.0f);  // it did reach the target
        EXPECT_FALSE(skill_shot().didwin);
        EXPECT_TRUE(active("target"));
        EXPECT_EQ(Score_Mgr::play_time, 0);
        EXPECT_EQ(Score_Mgr::free_time, 0);
        EXPECT_FALSE(active("bonus"));
    }
}

// One moment at which the attempt is lost, with what the countdown must show afterwards. All times
// are absolute game times and must ascend within a case, since run_to only moves forward.
struct ResetCase {
    const char* what;
    bool hit;
    // When level_loose is called; a quarter past the second keeps it clear of the countdown's own
    // steps.
    double loose_at;
    double first_at;  // soon after the loss: the label shows `first`
    const char* first;
    double last_active_at;  // the mission still there, at "0"
};

TEST_F(SkillShotTest, AfterALostAttemptTheMissionShowsAgainWithTenSecondsAndItsTarget) {
    // In the first case the count restarts at 12.25 s, so "0" is reached at 22.25 and still shows
    // at 22.5. In the others the steps stay on whole seconds: 9 at 6 s, 0 at 15 s, still there at
    // 15.5 and gone by 16.5.
    const ResetCase cases[] = {
        // Gone and shown again: a fresh countdown from 10.
        {"it had run out", false, 12.25, 12.5, "10", 22.5},
        // Still shown: its running countdown goes on from 10 at its next second.
        {"it had been won", true, 5.25, 6.5, "9", 15.5},
        {"it was still counting", false, 5.25, 6.5, "9", 15.5},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineHarness run;
        test::write_file(run.content().dir() / "audio" / "click.json", R"({"length": 0.2})");
        run.content().scene_text(0, "stage", skill_shot_scene("ball"));
        ASSERT_TRUE(run.start(0));
        auto run_to = [&](double t) {
            while (rt::time().game_time() < t) run.frames(1);
        };
        if (c.hit) {
            run_to(3.5);
            // Calls the hit directly, without a flight, so that the win falls at a known time and
            // the ball plays no part.
            skill_shot().target_hit();
            ASSERT_TRUE(skill_shot().didwin);
        }
        run_to(c.loose_at);
        // Confirms the state the case is named after: an attempt not won is gone at 12.25 s, while
        // at 5.25 s the mission is there, won or not.
        EXPECT_EQ(active("mission"), c.loose_at < 11);
        test::object_named("controller")->get<Gameplay_Level_1>()->level_loose();

        EXPECT_TRUE(active("mission"));
        EXPECT_TRUE(active("target"));
        // In the won case the loss comes 1.75 s after the hit, when the bonus display may still be
        // blinking, so the reset itself has to hide it.
        EXPECT_FALSE(active("bonus"));
        EXPECT_FALSE(active("sparks"));
        EXPECT_FALSE(skill_shot().didwin);
        EXPECT_EQ(skill_shot().seconds_left(), 10);
        run_to(c.first_at);
        EXPECT_EQ(label(), c.first);
        run_to(c.last_active_at);
        EXPECT_TRUE(active("mission"));
        EXPECT_EQ(label(), "0");
        run_to(c.last_active_at + 1.0);
        // Holds for the won case too: the reset cleared didwin, so the mission no longer stays on
        // past zero.
        EXPECT_FALSE(active("mission"));
        // The score fields are static and outlive the engine, so what the win added would
        // otherwise reach the next case.
        flow_test::record_at_process_start.restore();
    }
}

// --- The five-second countdown display ---

class SkillshotOne : public flow_test::RecordTest {
protected:
    // The labels start with "-", which the countdown never shows, so a label the display fails to
    // write cannot pass. Neither "first" nor "later" is given an active state, so showing just one
    // of them is the display's doing.
    bool start() {
        std::string labels;
        for (int i = 1; i <= 4; ++i)
            labels += R"(, {"id": "v)" + std::to_string(i) +
                      R"(", "components": [{"type": "TextLabel", "text": "-"}]})";
        h.content().scene_text(0, "stage", R"({"objects": [{"id": "first"}, {"id": "later"})" + labels + R"(,
            {"id": "display", "behaviours": [{"type": "Skillshot_1", "obj1": "first", "obj2": "later",
                "value1": "v1", "value2": "v2", "value3": "v3", "value4": "v4"}]}]})");
        return h.start(0);
    }
    void run_to(double t) {
        while (rt::time().game_time() < t) h.frames(1);
    }
    // All four labels show `value`.
    static void expect_shown(const std::string& value) {
        for (const char* id : {"v1", "v2", "v3", "v4"})
            EXPECT_EQ(test::object_named(id)->get<rt::TextLabel>()->text, value) << id;
    }
    static bool active(const char* id) { return test::object_named(id)->active_self(); }

    test::EngineHarness h;
};

TEST_F(SkillshotOne, CountsFiveToZeroOnEveryEnable) {
    ASSERT_TRUE(start());
    struct Step {
        double at;
        const char* shown;
        bool first;
    };
    // The times must ascend, as one run serves all steps. The last one, at 8.0 s, checks that the
    // count rests at "0" instead of going on or starting over.
    const Step steps[] = {{0.5, "5", true}, {1.5, "4", false}, {2.5, "3", false}, {3.5, "2", false},
                          {4.5, "1", false}, {5.5, "0", false}, {8.0, "0", false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.at << " s");
        run_to(s.at);
        expect_shown(s.shown);
        EXPECT_EQ(active("first"), s.first);
        EXPECT_EQ(active("later"), !s.first);
    }

    // Disabling ends the count where it is; enabling starts it again from 5.
    rt::SceneObject& display = *test::object_named("display");
    // Switching on first makes the next call a real disable, whatever state the finished count
    // left the display in.
    display.set_active(true);
    display.set_active(false);
    display.set_active(true);
    // No frame has run since the enable, so the labels and the two objects are set at once and not
    // by the first tick.
    expect_shown("5");
    EXPECT_TRUE(active("first"));
    // Enabled at about 8.0 s, so this is 1.5 s into the new count: the same "4" as at 1.5 s in the
    // first one.
    run_to(9.5);
    expect_shown("4");
    display.set_active(false);
    // A count still running would have left "4" long before 12.0 s.
    run_to(12.0);
    expect_shown("4");
    EXPECT_TRUE(active("later"));
}

}  // namespace
