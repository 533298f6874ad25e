// Particle effects (bursts, loops, replay when moved) and timeline players, in game time.
#include <gtest/gtest.h>

#include <string>

#include "runtime/components/timeline_player.h"
#include "runtime/render/particle_effect.h"
#include "tests/support/test_engine.h"

namespace {

// Plays particle effects and timelines from small JSON scenes and compares their clocks with exact
// frame counts. A test loads its objects into scene 0 through start, takes components by object id
// with part, then alternates player calls with h.frames. Expected times are frames multiplied by
// this step, so 45 frames make 0.5 s, and the checks hold only while the harness advances game
// time by 1/90 s a frame.
constexpr double frame = 1.0 / 90;

class ParticlesAndTimelines : public ::testing::Test {
protected:
    // The text is spliced into the "objects" array, so it must be JSON objects separated by
    // commas, without the outer brackets.
    bool start(const std::string& objects) {
        h.content().scene_text(0, "fx", R"({"objects": [)" + objects + "]}");
        return h.start(0);
    }
    // Neither the lookup nor the component is checked for null: call this after a successful
    // start, with the id of a loaded object that has a T.
    template <class T>
    T& part(const char* id) {
        return *test::object_named(id)->get<T>();
    }
    test::EngineHarness h;
};

// A 0.5 s burst, 45 frames.
constexpr const char* burst = R"({"id": "burst", "components": [{"type": "ParticleEffect", "duration": 0.5}]})";

TEST_F(ParticlesAndTimelines, ABurstEndsAfterItsDurationAndALoopDoesNot) {
    ASSERT_TRUE(start(std::string(burst) + R"(,
        {"id": "smoke", "components": [{"type": "ParticleEffect", "duration": 0.5, "looping": true}]})"));
    auto& b = part<rt::ParticleEffect>("burst");
    auto& smoke = part<rt::ParticleEffect>("smoke");
    EXPECT_FALSE(b.is_playing());
    b.play();
    smoke.play();
    // 44 frames are about 0.489 s, still inside the burst; the 45th reaches 0.5 s, which both ends
    // it and puts its time back to 0.
    h.frames(44);
    EXPECT_TRUE(b.is_playing());
    EXPECT_NEAR(b.time(), 44 * frame, 1e-6);
    h.frames(1);
    EXPECT_FALSE(b.is_playing());
    EXPECT_EQ(b.time(), 0);
    h.frames(200);
    EXPECT_TRUE(smoke.is_playing());
    smoke.stop();
    EXPECT_FALSE(smoke.is_playing());
    // Neither effect is playing by now, so this counts effects on active objects, not running
    // ones.
    EXPECT_EQ(rt::effects().active_count(), 2u);
}

TEST_F(ParticlesAndTimelines, AnEffectThatReplaysOnMoveStartsAgainWhenItOrAParentMoves) {
    ASSERT_TRUE(start(R"(
        {"id": "rig"},
        {"id": "explosion", "parent": "rig", "components": [{"type": "ParticleEffect", "duration": 0.5, "replay_on_move": true}]},
        {"id": "still", "components": [{"type": "ParticleEffect", "duration": 0.5}]})"));
    auto& explosion = part<rt::ParticleEffect>("explosion");
    auto& still = part<rt::ParticleEffect>("still");
    h.frames(10);
    EXPECT_EQ(explosion.play_count(), 0u);  // loading is not a move

    // plays is the running total for "explosion" after the step, and an empty moved leaves
    // everything in place for that step.
    struct Step {
        const char* moved;
        uint32_t plays;
        bool replayed;
    };
    const Step steps[] = {
        {"explosion", 1, true}, {"", 1, false}, {"explosion", 2, true}, {"rig", 3, true}, {"still", 3, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.moved);
        // 20 frames are about 0.22 s of a 0.5 s burst, so a replay has to restart an effect that
        // is still running.
        h.frames(20);  // partway through the last burst
        if (*s.moved) test::object_named(s.moved)->set_world_position({1, 2, 3});  // the same place still counts
        h.frames(1);
        EXPECT_EQ(explosion.play_count(), s.plays);
        if (s.replayed) {
            EXPECT_NEAR(explosion.time(), 0, 1e-9);
        }
    }
    EXPECT_EQ(still.play_count(), 0u);  // moving an effect without replay_on_move plays nothing
}

TEST_F(ParticlesAndTimelines, PlayOnCreatePlaysOnActivationAndDeactivationStops) {
    ASSERT_TRUE(start(R"({"id": "spark", "components": [{"type": "ParticleEffect", "duration": 5, "play_on_create": true}]})"));
    auto& spark = part<rt::ParticleEffect>("spark");
    EXPECT_TRUE(spark.is_playing());
    spark.object().set_active(false);
    EXPECT_FALSE(spark.is_playing());
    EXPECT_EQ(rt::effects().active_count(), 0u);
    spark.play();  // inactive: nothing
    // The one play counted is from loading; the call on the inactive object added none.
    EXPECT_EQ(spark.play_count(), 1u);
    spark.object().set_active(true);
    EXPECT_TRUE(spark.is_playing());
    EXPECT_EQ(spark.play_count(), 2u);
}

constexpr const char* timeline =
    R"({"id": "show", "components": [{"type": "TimelinePlayer", "duration": 2}]})";

TEST_F(ParticlesAndTimelines, ATimelinePlaysFromTheTimeSetUntilItsEnd) {
    ASSERT_TRUE(start(timeline));
    auto& t = part<rt::TimelinePlayer>("show");
    EXPECT_FALSE(t.is_playing());
    t.set_time(1.5);
    t.play();
    h.frames(9);
    EXPECT_TRUE(t.is_playing());
    EXPECT_NEAR(t.time(), 1.6, 1e-6);
    h.frames(36);  // 0.5 s after the play
    EXPECT_FALSE(t.is_playing());
    EXPECT_NEAR(t.time(), 2, 1e-9);  // holds its end

    t.play();  // after the end: from the start
    h.frames(45);
    EXPECT_NEAR(t.time(), 0.5, 1e-6);
    t.set_time(0);  // while playing: goes on from there
    h.frames(9);
    EXPECT_TRUE(t.is_playing());
    EXPECT_NEAR(t.time(), 0.1, 1e-6);
    t.pause();
    h.frames(90);
    EXPECT_NEAR(t.time(), 0.1, 1e-6);
    EXPECT_FALSE(t.is_playing());
    // After a pause, play goes on from the held 0.1 s, where after the end it began again at 0.
    t.play();
    h.frames(9);
    EXPECT_NEAR(t.time(), 0.2, 1e-6);
    t.stop();
    EXPECT_EQ(t.time(), 0);
    EXPECT_FALSE(t.is_playing());
}

TEST_F(ParticlesAndTimelines, ALoopingTimelineWrapsAndPlayOnCreatePlaysOnce) {
    ASSERT_TRUE(start(R"({"id": "show", "components": [{"type": "TimelinePlayer", "duration": 2, "looping": true,
                                                        "play_on_create": true}]})"));
    auto& t = part<rt::TimelinePlayer>("show");
    EXPECT_TRUE(t.is_playing());
    h.frames(225);  // 2.5 s
    EXPECT_TRUE(t.is_playing());
    // 2.5 s played, less one whole length of 2 s.
    EXPECT_NEAR(t.time(), 0.5, 1e-6);
    t.stop();
    // Unlike a particle effect, the timeline has used up its play_on_create at load, so activating
    // it again leaves it stopped.
    t.object().set_active(false);
    t.object().set_active(true);
    EXPECT_FALSE(t.is_playing());
}

}  // namespace
