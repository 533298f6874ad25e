// Drawing the pinball stage as shipped, the autoplay bot playing: the CPU cost of building the
// draw list each frame (no GL), and the whole frame at 1280x720 on the headless GL (Mesa's
// llvmpipe where there is no GPU), build, submit and wait.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"

namespace {

constexpr int stage_scene = 5;
constexpr int width = 1280, height = 720;

// The stage five seconds in: the first tip is over and the ball is in play.
std::unique_ptr<rt::Engine> start_stage() {
    Score_Mgr::take = 1;
    Score_Mgr::level = 0;
    Score_Mgr::level_to_load = stage_scene;
    rt::set_log_to_stderr(false);
    rt::EngineConfig config;
    config.content_dir = RIFFBALL_CONTENT_DIR;
    config.store = rt::make_memory_store();
    config.simulated_clock = true;
    auto engine = std::make_unique<rt::Engine>(std::move(config));
    if (!engine->start(0)) {
        std::fprintf(stderr, "bench: the game did not start: %s\n", engine->error().c_str());
        std::exit(1);
    }
    start_autoplay(false, 1);
    for (int i = 0; i < 5 * 90; ++i) engine->frame();
    return engine;
}

// Building the list of one frame of the stage; the game runs a frame between builds (untimed),
// so the list follows the play as it would in the game.
void BM_DrawListBuild(benchmark::State& state) {
    auto engine = start_stage();
    rt::DrawSettings settings;
    rt::draw::FontAtlas font;
    std::string error;
    if (!font.load(settings.font_file, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    rt::draw::DrawList list;
    for (auto _ : state) {
        state.PauseTiming();
        engine->frame();
        state.ResumeTiming();
        list.build(engine->world(), width, height, settings, font, {}, engine->clock().game_time());
        benchmark::DoNotOptimize(list.stats);
    }
    state.counters["meshes"] = list.stats.meshes;
    state.counters["labels"] = list.stats.labels;
    state.counters["glyphs"] = list.stats.glyphs;
    state.counters["lights"] = list.stats.lights;
}
BENCHMARK(BM_DrawListBuild)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// One drawn frame of the stage at the size given (1280x720, and a quarter of it to tell the cost
// of pixels from the cost per draw): build, submit, and wait for the GL to finish.
void BM_StageDrawFrame(benchmark::State& state) {
    const auto w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto engine = start_stage();
    rt::HeadlessContext context(w, h);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    rt::SceneRenderer renderer;
    if (!renderer.ok()) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        engine->frame();
        state.ResumeTiming();
        renderer.draw(engine->world(), w, h);
        renderer.finish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StageDrawFrame)->Args({width, height})->Args({width / 2, height / 2})->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
