// Drawing the pinball stage as shipped, the autoplay bot playing: the CPU cost of building the
// draw list each frame (no GL), and the whole frame at 1280x720 on the headless GL (Mesa's
// llvmpipe where there is no GPU), build, submit and wait, in low and high quality. And a crowd:
// a few hundred skinned, animated copies of one figure, drawn instanced.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"
#include "tests/support/gltf_builder.h"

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
    state.counters["instances"] = list.stats.instances;
    state.counters["batches"] = list.stats.batches;
    state.counters["labels"] = list.stats.labels;
    state.counters["glyphs"] = list.stats.glyphs;
    state.counters["lights"] = list.stats.lights;
}
BENCHMARK(BM_DrawListBuild)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

rt::DrawQuality quality_of(int64_t arg) { return arg == 0 ? rt::DrawQuality::low : rt::DrawQuality::high; }

// Milliseconds of CPU the whole process used so far, every thread (llvmpipe's too): on a busy
// machine a steadier measure of a frame's cost than the wall clock.
double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// One drawn frame of the stage at the size given (1280x720, and a quarter of it to tell the cost
// of pixels from the cost per draw) in low (0) or high (1) quality: build, submit, and wait for
// the GL to finish.
void BM_StageDrawFrame(benchmark::State& state) {
    const auto w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto engine = start_stage();
    rt::HeadlessContext context(w, h);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    rt::SceneRenderer renderer(rt::DrawSettings{.quality = quality_of(state.range(2))});
    if (!renderer.ok()) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    const double cpu_before = process_cpu_ms();
    for (auto _ : state) {
        state.PauseTiming();
        engine->frame();
        state.ResumeTiming();
        renderer.draw(engine->world(), w, h);
        renderer.finish();
    }
    state.counters["cpu_ms"] = (process_cpu_ms() - cpu_before) / static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StageDrawFrame)
    ->ArgNames({"w", "h", "high"})
    ->Args({width, height, 0})
    ->Args({width, height, 1})
    ->Args({width / 2, height / 2, 0})
    ->Args({width / 2, height / 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// A crowd: `count` copies of a figure with a skin of four joints and two materials (shirt and
// skin), in rows before the eye, each bouncing to a looping clip; no behaviours, so the frame
// between iterations is the animators' work.
class Crowd {
public:
    explicit Crowd(int count) {
        dir_ = std::filesystem::temp_directory_path() / ("riffball-bench-crowd-" + std::to_string(::getpid()));
        test::GltfBuilder b;
        const int shirt = b.material("shirt", {0.2f, 0.2f, 0.25f, 1});
        const int skin = b.material("skin", {0.8f, 0.6f, 0.5f, 1});
        b.box({0, 0.45f, 0}, {0.3f, 0.9f, 0.2f}, 0);   // legs
        b.box({0, 1.2f, 0}, {0.4f, 0.6f, 0.25f}, 1);   // chest
        b.box({-0.3f, 1.3f, 0}, {0.12f, 0.5f, 0.12f}, 2);
        b.box({0.3f, 1.3f, 0}, {0.12f, 0.5f, 0.12f}, 3);
        b.primitive(shirt);
        b.box({0, 1.65f, 0}, {0.22f, 0.25f, 0.22f}, 1);  // head
        b.primitive(skin);
        const int mesh = b.mesh("fan");
        const int hips = b.node("hips", -1, {0, 0.9f, 0});
        const int spine = b.node("spine", hips, {0, 0, 0});
        const int arm_l = b.node("arm_l", spine, {-0.3f, 0.6f, 0});
        const int arm_r = b.node("arm_r", spine, {0.3f, 0.6f, 0});
        const int rig = b.skin({hips, spine, arm_l, arm_r});
        b.node("fan", -1, {0, 0, 0}, {}, mesh, rig);
        b.rotation_clip("bounce", spine, {0, 0.25f, 0.5f}, {rt::Quat{}, rt::angle_axis(0.4f, {1, 0, 0}), rt::Quat{}});
        std::string error;
        if (!b.write(dir_ / "models" / "fan.glb", error)) die(error);
        nlohmann::json objects = nlohmann::json::array();
        objects.push_back({{"id", "head"}, {"tag", "MainCamera"}, {"transform", {{"position", {0, 1.7, 0}}}}});
        objects.push_back({{"id", "floor"}, {"transform", {{"position", {0, 0, 10}}, {"scale", 3}}},
                           {"components", {{{"type", "MeshRenderer"}, {"shape", "plane"}}}}});
        for (int i = 0; i < count; ++i) {
            const double x = -6 + (i % 20) * 0.6, z = 3 + (i / 20) * 0.8;
            objects.push_back({{"id", "fan" + std::to_string(i)}, {"transform", {{"position", {x, 0, z}}, {"euler", {0, 180, 0}}}},
                               {"components", {{{"type", "SkinnedMeshRenderer"}, {"model", "fan"}},
                                               {{"type", "Animator"}, {"default_state", "bounce"}}}}});
        }
        for (int i = 0; i < 12; ++i)
            objects.push_back({{"id", "spot" + std::to_string(i)},
                               {"transform", {{"position", {-5.5 + i, 5, 8}}, {"euler", {70, 0, 0}}}},
                               {"components", {{{"type", "Light"}, {"kind", "spot"}, {"color", {1, 0.3, 0.2}},
                                                {"intensity", 2}, {"range", 10}, {"spot_angle", 30}, {"beam", 1}}}}});
        objects.push_back({{"id", "smoke"}, {"components", {{{"type", "Haze"}}}}});
        write(dir_ / "scenes" / "crowd.json", nlohmann::json{{"objects", objects}}.dump());
        write(dir_ / "scenes" / "build.json", R"({"scenes": {"0": "crowd.json"}})");
        rt::set_log_to_stderr(false);
        rt::EngineConfig config;
        config.content_dir = dir_;
        config.store = rt::make_memory_store();
        config.simulated_clock = true;
        engine = std::make_unique<rt::Engine>(std::move(config));
        if (!engine->start(0)) die(engine->error());
        for (int i = 0; i < 10; ++i) engine->frame();
    }
    ~Crowd() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::unique_ptr<rt::Engine> engine;

private:
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) die("cannot write " + file.string());
        std::fclose(f);
    }
    [[noreturn]] static void die(const std::string& what) {
        std::fprintf(stderr, "bench: %s\n", what.c_str());
        std::exit(1);
    }
    std::filesystem::path dir_;
};

void BM_CrowdDrawListBuild(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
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
        crowd.engine->frame();
        state.ResumeTiming();
        list.build(crowd.engine->world(), width, height, settings, font, {}, crowd.engine->clock().game_time());
        benchmark::DoNotOptimize(list.stats);
    }
    state.counters["meshes"] = list.stats.meshes;
    state.counters["instances"] = list.stats.instances;
    state.counters["batches"] = list.stats.batches;
}
BENCHMARK(BM_CrowdDrawListBuild)->Arg(300)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_CrowdDrawFrame(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    rt::HeadlessContext context(width, height);
    if (!context.ok()) {
        state.SkipWithError(context.error().c_str());
        return;
    }
    rt::SceneRenderer renderer(rt::DrawSettings{.quality = quality_of(state.range(1))});
    if (!renderer.ok()) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    const double cpu_before = process_cpu_ms();
    for (auto _ : state) {
        state.PauseTiming();
        crowd.engine->frame();
        state.ResumeTiming();
        renderer.draw(crowd.engine->world(), width, height);
        renderer.finish();
    }
    state.counters["cpu_ms"] = (process_cpu_ms() - cpu_before) / static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["batches"] = renderer.stats().batches;
}
BENCHMARK(BM_CrowdDrawFrame)->ArgNames({"figures", "high"})->Args({300, 0})->Args({300, 1})->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
