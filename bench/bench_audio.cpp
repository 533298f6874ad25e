// The audio's share of a stage frame: the shipped stage (its 37 sources, the stems under the
// stem rule, the bot's hits ringing bells and drums) played by the autoplay bot, timing only the
// audio update on the game thread. On the null output that is the game-time bookkeeping; on the
// loopback it adds the calls to OpenAL Soft and the mix itself, which a sound device does on
// its own thread instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/audio/audio.h"
#include "runtime/base/log.h"

namespace {

constexpr int stage_scene = 5;

std::unique_ptr<rt::Engine> start_stage(rt::AudioOutput output) {
    Score_Mgr::take = 1;
    Score_Mgr::remaining_collectibles = 0;
    Score_Mgr::play_time = 0;
    Score_Mgr::free_time = 0;
    Score_Mgr::level = 0;
    Score_Mgr::balls_in_play = 0;
    Score_Mgr::level_to_load = stage_scene;
    rt::set_log_to_stderr(false);
    rt::EngineConfig config;
    config.content_dir = RIFFBALL_CONTENT_DIR;
    config.store = rt::make_memory_store();
    config.simulated_clock = true;
    config.frame_rate = 90;
    config.audio_output = output;
    auto engine = std::make_unique<rt::Engine>(std::move(config));
    if (!engine->start(0)) {
        std::fprintf(stderr, "bench: the game did not start: %s\n", engine->error().c_str());
        std::exit(1);
    }
    return engine;
}

// Counters: median and 90th percentile of the update, voices' loudness proves sound was mixed.
void run(benchmark::State& state, rt::AudioOutput output) {
    auto engine = start_stage(output);
    engine->audio().set_update_timing(true);
    start_autoplay(false, 1);
    for (int i = 0; i < 5 * 90; ++i) engine->frame();  // the first tip is over, the ball in play
    std::vector<double> seconds;
    seconds.reserve(1u << 20);
    double energy = 0;
    for (auto _ : state) {
        engine->frame();
        const double s = engine->audio().last_update_seconds();
        state.SetIterationTime(s);
        if (seconds.size() < seconds.capacity()) seconds.push_back(s);
        for (float v : engine->audio().mixed()) energy += static_cast<double>(v) * v;
    }
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) {
        state.counters["median_us"] = seconds[seconds.size() / 2] * 1e6;
        state.counters["p90_us"] = seconds[seconds.size() * 9 / 10] * 1e6;
    }
    state.counters["heard"] = energy > 0 ? 1 : 0;
}

void BM_StageAudioUpdate_Null(benchmark::State& state) { run(state, rt::AudioOutput::none); }
void BM_StageAudioUpdate_Loopback(benchmark::State& state) { run(state, rt::AudioOutput::loopback); }

}  // namespace

BENCHMARK(BM_StageAudioUpdate_Null)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(9000);  // 100 s of play
BENCHMARK(BM_StageAudioUpdate_Loopback)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(9000);  // 100 s of play
