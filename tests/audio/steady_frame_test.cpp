// Steady frames touch no heap: with sounding voices (sources playing, looping, restarting and
// moving, one-shots coming and going, the pause, the loopback's mix), and on the shipped stage in
// play with all its behaviours, physics and pointing, and its draw list. This binary counts
// allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
#include "game/headbang/head_bang.h"
#include "game/platform/visor_avatar_player1.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"
#include "runtime/platform/avatar.h"
#include "runtime/vr/scripted_vr.h"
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
        int64_t allocated = 0;
        for (int f = 0; f < 5 * 90 && Score_Mgr::take == take && Score_Mgr::level == level; ++f) {
            // A frame in which the bot's nod counted a headbang writes the test's store (which
            // writes each call down on the heap) and the event stream: it is left out. The home
            // scene's test below counts headbang frames with a store that keeps nothing.
            const int32_t headbangs = Score_Mgr::headbangs;
            allocations = 0;
            counting = true;
            rig.frames(1);
            counting = false;
            if (Score_Mgr::headbangs != headbangs) continue;
            allocated += allocations.load();
            ++frames_counted;
        }
        EXPECT_GT(frames_counted, 90) << "the attempt ended too soon to measure";
        EXPECT_EQ(allocated, 0);
    }
    record.restore();
}

// The shipped home scene with the player's avatars shown and drawn, the head nodding (each nod a
// headbang, shown and saved) and the controllers moving and closing: once the avatars are built
// and every pool is warm, frames and their drawing touch no heap.
TEST(HomeSteadyFrame, TheHomeSceneWithTheAvatarsShownAndNoddingAllocatesNothing) {
    const flow_test::RecordSnapshot record = flow_test::RecordSnapshot::capture();
    {
        rt::HeadlessContext context(320, 180);
        ASSERT_TRUE(context.ok()) << context.error();
        rt::SceneRenderer renderer;
        ASSERT_TRUE(renderer.ok()) << renderer.error();
        rt::EngineConfig config;
        config.content_dir = flow_test::real_content_dir;
        config.store = rt::make_memory_store();
        config.simulated_clock = true;
        config.audio_output = rt::AudioOutput::none;
        rt::Engine engine(std::move(config));
        ASSERT_TRUE(engine.start(0)) << engine.error();
        rt::ScriptedVr& vr = *engine.vr().scripted();
        auto step = [&](int f) {
            const float t = static_cast<float>(f) / 90.0f;
            // A nod every second, 40 degrees deep, with a slow look around.
            const float nod = 40.0f * std::max(0.0f, std::sin(t * 6.2831853f)) * 3.14159265f / 180.0f;
            vr.next.head.rotation = vr.next.centre_eye_rotation =
                rt::normalize(rt::angle_axis(0.3f * std::sin(t * 0.5f), {0, 1, 0}) * rt::angle_axis(nod, {1, 0, 0}));
            // The pointer goes up at nothing: pointing at the menu is not this test's business.
            vr.set_pose(rt::Hand::right,
                        {{0.25f, 1.3f + 0.1f * std::sin(t), 0.3f}, rt::angle_axis(-1.3f + 0.2f * std::sin(t), {1, 0, 0})});
            vr.set_pose(rt::Hand::left, {{-0.22f, 1.05f, 0.2f}, {}});
            vr.set_axis(rt::Hand::right, rt::Axis::trigger, 0.5f + 0.5f * std::sin(t * 3));
            vr.set_axis(rt::Hand::right, rt::Axis::grip, f % 180 < 90 ? 1.0f : 0.0f);
            vr.set_touch(rt::Hand::right, rt::Button::thumb_rest, f % 60 < 30);
            vr.set_near_touch(rt::Hand::right, rt::Button::trigger, f % 120 < 100);
            engine.frame();
            context.bind();
            renderer.draw(engine.world(), 320, 180);
        };
        // Warm up: the avatars built, a few headbangs, and the play buttons back after the 5 s
        // of the first visit.
        for (int f = 0; f < 6 * 90; ++f) step(f);
        const int32_t warm = Score_Mgr::headbangs;
        ASSERT_GT(warm, 0);
        // Every fifth headbang asks the statistics link to reconcile the total with the service:
        // that frame sends a request (here to an offline client, which fails it in the same
        // frame's poll) and is no steady one.
        const HeadBang* counter = rt::find_first<HeadBang>();
        ASSERT_NE(counter, nullptr);
        int64_t steady_allocations = 0;
        int syncing_frames = 0;
        for (int f = 6 * 90; f < 12 * 90; ++f) {
            const int32_t headbangs = Score_Mgr::headbangs;
            allocations = 0;
            counting = true;
            step(f);
            counting = false;
            if (Score_Mgr::headbangs != headbangs && counter->headbang_simple_count == 0) {
                ++syncing_frames;
                continue;
            }
            if (allocations.load() > 0 && steady_allocations == 0)
                ADD_FAILURE() << "frame " << f << " allocated, the first of " << test::heap::first_size << " bytes";
            steady_allocations += allocations.load();
        }
        EXPECT_EQ(steady_allocations, 0);
        EXPECT_GE(Score_Mgr::headbangs - warm, 5) << "headbangs were counted meanwhile";
        EXPECT_GE(syncing_frames, 1) << "the fifth headbang asked the statistics link";
        const rt::Avatar* mirrored = Visor_Avatar_Player1::instance ? Visor_Avatar_Player1::instance->avatar_2.get() : nullptr;
        ASSERT_NE(mirrored, nullptr);
        EXPECT_TRUE(mirrored->shown());
        EXPECT_TRUE(mirrored->hand(rt::Hand::right)->active_in_hierarchy());
        // The mirrored avatar's head and hands are in the draw list: hiding it takes them out.
        const size_t with_avatar = renderer.draw_list().stats.meshes;
        rt::SceneObject& mirror = const_cast<rt::SceneObject&>(mirrored->object());
        mirror.set_active(false);
        renderer.draw(engine.world(), 320, 180);
        EXPECT_EQ(with_avatar, renderer.draw_list().stats.meshes + 3) << "the mirrored avatar's head and hands are drawn";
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
            const int32_t headbangs = Score_Mgr::headbangs;
            allocations = 0;
            counting = true;
            rig.frames(1);
            counting = false;
            if (Score_Mgr::take != take || Score_Mgr::level != level || Score_Mgr::balls_in_play != 3) break;
            // A nod of the bot's counted a headbang: the test's store wrote itself down (as above).
            if (Score_Mgr::headbangs != headbangs) continue;
            steady_allocations += allocations.load();
            ++frames_counted;
        }
        EXPECT_GT(frames_counted, 90) << "a ball was lost too soon to measure";
        EXPECT_EQ(steady_allocations, 0);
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
        EXPECT_GT(lists[0].stats.beams, 0u) << "the beams were drawn";
        EXPECT_GT(lists[1].stats.instances, 300u) << "the venue was drawn";
        EXPECT_EQ(allocations.load(), 0);
    }
    record.restore();
}

}  // namespace
