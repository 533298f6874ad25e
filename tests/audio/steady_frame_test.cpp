// Steady frames touch no heap: with sounding voices (sources playing, looping, restarting and
// moving, one-shots coming and going, the pause, the loopback's mix), and on the shipped stage in
// play with all its behaviours, physics and pointing. This binary counts allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "runtime/audio/audio.h"
#include "runtime/object/scene_object.h"
#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "game/stage/multiball.h"
#include "runtime/object/world.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/heap/heap_counter.h"
#include "tests/support/test_engine.h"

using test::heap::allocations;
using test::heap::counting;

namespace {

TEST(AudioSteadyFrame, SoundingVoicesAllocateNothing) {
    test::EngineHarness h;
    h.content().audio_tone("hum", 1.0, 220);
    h.content().audio_tone("tick", 0.05, 1000);
    h.content().scene_text(0, "stage", R"({"objects": [
        {"id": "camera", "tag": "MainCamera"},
        {"id": "hum", "components": [{"type": "AudioSource", "clip": "hum", "loop": true, "play_on_create": true}]},
        {"id": "ticker", "transform": {"position": [1, 0, 0]}, "components": [{"type": "AudioSource", "clip": "tick"}]}]})");
    ASSERT_TRUE(h.start(0, 90));
    rt::SceneObject& ticker = *test::object_named("ticker");
    rt::AudioSource& tick = *ticker.get<rt::AudioSource>();
    auto step = [&](int f) {
        ticker.set_local_position({static_cast<float>(f % 7) - 3.0f, 0, 1});
        if (f % 5 == 0) tick.play();
        if (f % 9 == 0) rt::audio().play_clip_at_point(tick.clip, {0, 1, 0}, 0.5f);
        if (f % 50 == 0) rt::audio().set_paused(true);
        if (f % 50 == 3) rt::audio().set_paused(false);
        h.frames(1);
    };
    for (int f = 0; f < 200; ++f) step(f);  // warm up: every voice and pool the run needs
    double energy = 0;
    allocations = 0;
    for (int f = 200; f < 500; ++f) {
        counting = true;
        step(f);
        counting = false;
        for (float v : rt::audio().mixed()) energy += static_cast<double>(v) * v;
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(energy, 1.0) << "the frames sounded";
}

// The shipped stage with the bot playing it: the stems, strikes, hits, the timer and the
// tips all run, and once every pool has grown to what play needs, frames touch no heap.
TEST(StageSteadyFrame, TheStageInPlayAllocatesNothing) {
    const flow_test::RecordSnapshot record = flow_test::RecordSnapshot::capture();
    {
        flow_test::Rig rig;
        ASSERT_TRUE(rig.start_real(5));
        start_autoplay(false, 1);
        rig.seconds(8);  // warm up: a first attempt's strikes and hits
        const int32_t take = Score_Mgr::take, level = Score_Mgr::level;
        int64_t frames_counted = 0;
        allocations = 0;
        for (int f = 0; f < 5 * 90 && Score_Mgr::take == take && Score_Mgr::level == level; ++f) {
            counting = true;
            rig.frames(1);
            counting = false;
            ++frames_counted;
        }
        EXPECT_GT(frames_counted, 90) << "the attempt ended too soon to measure";
        EXPECT_EQ(allocations.load(), 0);
    }
    record.restore();
}

// Stage 1's full table with multiball running: three balls in play, the bot pointing at the one
// most at risk, every feature's behaviour, chase and blink; steady frames touch no heap either.
TEST(StageSteadyFrame, TheFullTableWithThreeBallsInPlayAllocatesNothing) {
    const flow_test::RecordSnapshot record = flow_test::RecordSnapshot::capture();
    {
        flow_test::Rig rig;
        ASSERT_TRUE(rig.start_real(5));
        start_autoplay(false, 1);
        rig.seconds(8);  // warm up: a first attempt's strikes and hits
        Multiball* multiball = rt::find_on_tagged<Multiball>("multiball");
        ASSERT_NE(multiball, nullptr);
        Score_Mgr::play_time = 200;
        multiball->multiball_lock_1_activate();
        multiball->multiball_lock_2_activate();
        multiball->multiball_ball_colliderobject_hit();
        rig.seconds(2);  // the extra balls come into play
        ASSERT_EQ(Score_Mgr::balls_in_play, 3);
        // Until a ball is lost or the level won: the frame that ends the measure (a lost ball,
        // a won level and its saves) is not a steady one and is left out.
        const int32_t take = Score_Mgr::take, level = Score_Mgr::level;
        int64_t frames_counted = 0, steady_allocations = 0;
        for (int f = 0; f < 5 * 90; ++f) {
            allocations = 0;
            counting = true;
            rig.frames(1);
            counting = false;
            if (Score_Mgr::take != take || Score_Mgr::level != level || Score_Mgr::balls_in_play != 3) break;
            steady_allocations += allocations.load();
            ++frames_counted;
        }
        EXPECT_GT(frames_counted, 90) << "a ball was lost too soon to measure";
        EXPECT_EQ(steady_allocations, 0);
    }
    record.restore();
}

}  // namespace
