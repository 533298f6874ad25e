// The pinball stage as shipped, played by the autoplay bot: the cost of one frame in play (every
// behaviour of the stage, physics, the pointer and the bot), the same on stage 1's full table with
// multiball running (three balls in play), and how much game time a headless autoplay run
// simulates per second of wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/multiball.h"
#include "runtime/object/world.h"
#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/physics/physics.h"

namespace {

constexpr int stage_scene = 5;

// A run starts from the game state a launch has: nothing won, the first take.
void fresh_record() {
    Score_Mgr::take = 1;
    Score_Mgr::remaining_collectibles = 0;
    Score_Mgr::play_time = 0;
    Score_Mgr::free_time = 0;
    Score_Mgr::level = 0;
    Score_Mgr::balls_in_play = 0;
}

std::unique_ptr<rt::Engine> start_game(int first_scene) {
    fresh_record();
    Score_Mgr::level_to_load = first_scene;
    rt::set_log_to_stderr(false);
    rt::EngineConfig config;
    config.content_dir = RIFFBALL_CONTENT_DIR;
    config.store = rt::make_memory_store();
    config.simulated_clock = true;
    config.frame_rate = 90;
    auto engine = std::make_unique<rt::Engine>(std::move(config));
    if (!engine->start(0)) {
        std::fprintf(stderr, "bench: the game did not start: %s\n", engine->error().c_str());
        std::exit(1);
    }
    return engine;
}

// One frame of the stage in play, the bot striking; the stage moves on to the next stages as
// the bot wins. Counters: the median and 90th percentile of the frames' own times.
void BM_StageFrame(benchmark::State& state) {
    auto engine = start_game(stage_scene);
    Autoplay_Bot& bot = start_autoplay(false, 1);
    for (int i = 0; i < 5 * 90; ++i) engine->frame();  // the first tip is over, the ball in play

    std::vector<double> seconds;
    seconds.reserve(1u << 20);
    const int strikes_before = bot.strikes();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine->frame();
        const auto t1 = std::chrono::steady_clock::now();
        if (seconds.size() < seconds.capacity()) seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    if (bot.strikes() == strikes_before && state.iterations() > 900) state.SkipWithError("the bot never struck the ball");
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    state.counters["median"] = seconds[seconds.size() / 2];
    state.counters["p90"] = seconds[seconds.size() * 9 / 10];
    state.counters["strikes"] = bot.strikes() - strikes_before;
}
BENCHMARK(BM_StageFrame)->MinTime(3.0);

// One frame of stage 1's full table with multiball running: three balls in play, the bot
// pointing at the one most at risk or most worth a strike. Between two timed frames, multiball
// is started again whenever a ball is lost, and the table is reset before the bot can win the
// level (which would leave stage 1). Counters as above, and the share of timed frames that had
// three balls in play.
void BM_FullTableFrame(benchmark::State& state) {
    auto engine = start_game(stage_scene);
    Autoplay_Bot& bot = start_autoplay(false, 1);
    for (int i = 0; i < 5 * 90; ++i) engine->frame();  // the first tip is over, the ball in play
    auto three_balls = [&] {
        Multiball* multiball = rt::find_on_tagged<Multiball>("multiball");
        Gameplay_Level_1* gameplay = rt::find_on_tagged<Gameplay_Level_1>("mgr_gameplay");
        if (!multiball || !gameplay) return false;
        Score_Mgr::play_time = std::max(Score_Mgr::play_time, 60);
        gameplay->level_reset();
        multiball->multiball_lock_1_activate();
        multiball->multiball_lock_2_activate();
        multiball->multiball_ball_colliderobject_hit();
        for (int i = 0; i < 90 && Score_Mgr::balls_in_play != 3; ++i) engine->frame();
        return Score_Mgr::balls_in_play == 3;
    };
    if (!three_balls()) {
        state.SkipWithError("stage 1 has no multiball");
        return;
    }

    std::vector<double> seconds;
    seconds.reserve(1u << 20);
    int64_t with_three = 0;
    const int strikes_before = bot.strikes();
    for (auto _ : state) {
        if (Score_Mgr::balls_in_play != 3 || Score_Mgr::remaining_collectibles >= 11) {
            state.PauseTiming();
            three_balls();
            state.ResumeTiming();
        }
        with_three += Score_Mgr::balls_in_play == 3;
        const auto t0 = std::chrono::steady_clock::now();
        engine->frame();
        const auto t1 = std::chrono::steady_clock::now();
        if (seconds.size() < seconds.capacity()) seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    if (bot.strikes() == strikes_before && state.iterations() > 900) state.SkipWithError("the bot never struck a ball");
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    state.counters["median"] = seconds[seconds.size() / 2];
    state.counters["p90"] = seconds[seconds.size() * 9 / 10];
    state.counters["strikes"] = bot.strikes() - strikes_before;
    state.counters["three_balls"] = static_cast<double>(with_three) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullTableFrame)->MinTime(3.0);

// A headless autoplay run from launch: 600 s of game time. Counter: game seconds per wall second.
void BM_AutoplayRun(benchmark::State& state) {
    constexpr double game_seconds = 600;
    int levels = 0;
    for (auto _ : state) {
        auto engine = start_game(2);
        start_autoplay(false, 1);
        engine->run_for(game_seconds);
        levels += Score_Mgr::level;
    }
    if (levels == 0) state.SkipWithError("the bot won no level");
    state.counters["game_s_per_s"] = benchmark::Counter(game_seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["levels"] = benchmark::Counter(levels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AutoplayRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
