// Play speed in the window: the shipped game from launch through the home scene into the stage,
// the autoplay bot playing (as `riffball --autoplay` in a window does), drawn in a real window on
// a simulated clock. The home scene asks for 60 frames a second and the stage's device setup
// sets a maximum frame time of 0.0111 s; on the desktop game time must still keep real time,
// while frames paced by a headset display keep that clamp. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/window/desktop_loop.h"
#include "runtime/window/window.h"
#include "tests/support/test_engine.h"
#include "tests/window/xvfb_display.h"

namespace {

constexpr int home_scene = 2;
constexpr int first_stage = 5;

bool stage_loaded(rt::Engine& engine) {
    for (const rt::LoadedScene& s : engine.scenes().loaded())
        if (s.build_index == first_stage) return true;
    return false;
}

TEST(PlaySpeed, TheWindowKeepsRealTimeFromHomeIntoTheStageUnlessAHeadsetPacesTheFrames) {
    struct Case {
        const char* what;
        double frame_rate;
        bool headset_paced;
        float stage_frame_time;  // what one frame in the stage advances game time by
    };
    const Case cases[] = {
        {"a 60 Hz desktop", 60, false, 1.0f / 60},
        {"a slow machine at 30 frames a second", 30, false, 1.0f / 30},
        {"a headset display pacing 60 frames a second", 60, true, 0.0111f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::XvfbDisplay display;  // one window's life
        if (!display.ok()) GTEST_SKIP() << display.problem();
        ::setenv("DISPLAY", display.name().c_str(), 1);
        rt::Window window(rt::WindowSettings{.width = 160, .height = 90, .vsync = false});
        ASSERT_TRUE(window.ok()) << window.error();

        Score_Mgr::take = 1;
        Score_Mgr::remaining_collectibles = 0;
        Score_Mgr::play_time = 0;
        Score_Mgr::free_time = 0;
        Score_Mgr::level = 0;
        Score_Mgr::balls_in_play = 0;
        Score_Mgr::level_to_load = home_scene;
        rt::set_log_to_stderr(false);
        rt::EngineConfig config;
        config.content_dir = std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content";
        config.store = rt::make_memory_store();
        config.audio_output = rt::AudioOutput::none;
        config.simulated_clock = true;
        config.frame_rate = c.frame_rate;
        rt::Engine engine(std::move(config));
        engine.vr().scripted()->headset_paced = c.headset_paced;
        ASSERT_TRUE(engine.start(0)) << engine.error();
        start_autoplay(false, 1);

        // Twelve seconds of real time: home, then about eleven in the stage.
        const auto frames = static_cast<uint64_t>(std::llround(12 * c.frame_rate));
        rt::run_in_window(engine, window, nullptr, {.frames = frames});
        rt::set_log_to_stderr(true);

        ASSERT_EQ(engine.clock().frame_count(), frames);
        ASSERT_TRUE(stage_loaded(engine)) << "the bot did not get from home into the stage";
        EXPECT_EQ(engine.clock().target_frame_rate(), 60) << "the home scene's frame rate";
        EXPECT_FLOAT_EQ(engine.clock().max_frame_time(), 0.0111f) << "the stage's device setup";
        EXPECT_FLOAT_EQ(engine.clock().frame_time(), c.stage_frame_time);
        const double real = engine.clock().real_time(), game = engine.clock().game_time();
        EXPECT_NEAR(real, 12.0, 1e-6);
        if (c.headset_paced) {
            // Every stage frame is held to the maximum frame time: game time falls behind.
            EXPECT_LT(game, real * 0.75);
        } else {
            EXPECT_NEAR(game, real, real * 0.01);
        }
    }
}

}  // namespace
