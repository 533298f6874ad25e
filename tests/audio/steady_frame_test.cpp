// Steady frames touch no heap: with sounding voices (sources playing, looping, restarting and
// moving, one-shots coming and going, the pause, the loopback's mix), and on the shipped stage in
// play with all its behaviours, physics and pointing, and its draw list. This binary counts
// allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "runtime/audio/audio.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/font_atlas.h"
#include "runtime/draw/renderer.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/time/clock.h"
#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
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

// The stage's draw list, built every frame in both qualities as the renderer builds it, keeps
// its buffers: the band's clips, the crowd, the moving lights, beams, the mirror ball and the
// chases change every frame, and once the lists have grown to what play needs nothing is allocated.
TEST(StageSteadyFrame, TheStagesDrawListAllocatesNothing) {
    const flow_test::RecordSnapshot record = flow_test::RecordSnapshot::capture();
    {
        rt::draw::FontAtlas font;
        std::string error;
        ASSERT_TRUE(font.load(rt::DrawSettings{}.font_file, error)) << error;
        flow_test::Rig rig;
        ASSERT_TRUE(rig.start_real(5));
        start_autoplay(false, 1);
        rt::draw::DrawList lists[2];
        rt::DrawSettings settings[2];
        settings[0].quality = rt::DrawQuality::low;
        settings[1].quality = rt::DrawQuality::high;
        auto frame = [&] {
            rig.frames(1);
            for (int q = 0; q < 2; ++q) lists[q].build(rt::world(), 1280, 720, settings[q], font, {}, rt::time().game_time());
        };
        for (int f = 0; f < 8 * 90; ++f) frame();  // warm up: a first attempt's strikes and hits
        const int32_t take = Score_Mgr::take, level = Score_Mgr::level;
        int64_t frames_counted = 0;
        allocations = 0;
        for (int f = 0; f < 4 * 90 && Score_Mgr::take == take && Score_Mgr::level == level; ++f) {
            counting = true;
            frame();
            counting = false;
            ++frames_counted;
        }
        EXPECT_GT(frames_counted, 90) << "the attempt ended too soon to measure";
        EXPECT_GT(lists[0].stats.beams, 4u) << "the beams were drawn";
        EXPECT_GT(lists[1].stats.instances, 300u) << "the venue was drawn";
        EXPECT_EQ(allocations.load(), 0);
    }
    record.restore();
}

}  // namespace
