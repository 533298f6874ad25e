// A stereo frame of the shipped stage in the headset: the real loader, the project's test OpenXR
// runtime (tools/test_xr_runtime, which paces nothing, so frames run back to back), a real window
// under a private Xvfb, both eyes drawn and handed over each frame. The main thread's CPU time is
// split by the loop's own timing into the game's frame (the input through OpenXR's actions
// included), both eyes' draw lists, the runtime's frame calls, and the GL submission, which on a
// software GL (llvmpipe) is the drawing itself: the GPU's work on a machine with one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/headset/headset_loop.h"
#include "runtime/headset/openxr_vr.h"
#include "runtime/object/scene_object.h"
#include "runtime/pointer/pointer.h"
#include "runtime/vr/head_camera.h"
#include "runtime/vr/scripted_vr.h"
#include "runtime/window/window.h"
#include "tests/window/xvfb_display.h"

namespace {

using nlohmann::json;
constexpr int stage_scene = 5;

void reset_game_state() {
    Score_Mgr::take = 1;
    Score_Mgr::remaining_collectibles = 0;
    Score_Mgr::play_time = 0;
    Score_Mgr::free_time = 0;
    Score_Mgr::level = 0;
    Score_Mgr::balls_in_play = 0;
    Score_Mgr::level_to_load = stage_scene;
}

rt::EngineConfig shipped() {
    rt::EngineConfig config;
    config.content_dir = RIFFBALL_CONTENT_DIR;
    config.store = rt::make_memory_store();
    config.audio_output = rt::AudioOutput::none;
    return config;
}

// The controller aimed at the ball as the stage opens, in OpenXR's space, from a headless run.
json aim_at_ball() {
    reset_game_state();
    rt::Engine engine(shipped());
    engine.vr().scripted()->headset_paced = true;
    if (!engine.start(0)) return json::array({0, 0, 0, 0, 0, 0, 1});
    for (int i = 0; i < 20; ++i) engine.frame();
    const rt::SceneObject* camera = rt::head_camera();
    const rt::SceneObject* ball = engine.world().find_with_tag("ball");
    if (!camera || !ball) return json::array({0, 0, 0, 0, 0, 0, 1});
    const rt::VrPose p = rt::world_to_tracking({camera->world_position(), rt::look_rotation(ball->world_position() - camera->world_position())});
    return json::array({p.position.x, p.position.y, -p.position.z, -p.rotation.x, -p.rotation.y, p.rotation.z, p.rotation.w});
}

// state.range(0): an eye's width and height; range(1): 0 low quality, 1 high.
void BM_HeadsetStereoFrame(benchmark::State& state) {
    const test::XvfbDisplay display;
    if (!display.ok()) {
        state.SkipWithError(display.problem().c_str());
        return;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("XR_RUNTIME_JSON", RIFFBALL_TEST_XR_MANIFEST, 1);
    rt::set_log_to_stderr(false);
    char folder[] = "/tmp/riffball-bench-headset-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path dir(folder);
    const auto size = static_cast<int>(state.range(0));
    // The player strikes the ball as the stage opens, and again every few seconds.
    json frames = json::array({{{"frame", 0}, {"input", {{"/user/hand/right/input/aim/pose", aim_at_ball()}}}}});
    for (int f = 30; f < 100000; f += 300) {
        frames.push_back({{"frame", f}, {"input", {{"/user/hand/right/input/select/click", true}}}});
        frames.push_back({{"frame", f + 5}, {"input", {{"/user/hand/right/input/select/click", false}}}});
    }
    std::ofstream(dir / "script.json") << json{{"eye_size", {size, size}}, {"frames", frames}}.dump();
    ::setenv("RIFFBALL_TEST_XR_SCRIPT", (dir / "script.json").c_str(), 1);

    std::string error;
    auto headset = rt::OpenXrVr::open({.bindings_file = std::filesystem::path(RIFFBALL_CONTENT_DIR) / "vr" / "bindings.json"}, error);
    rt::Window window(rt::WindowSettings{.width = 320, .height = 180, .vsync = false});
    if (!headset || !window.ok() || !headset->begin(error) || !rt::start_headset_session(window, *headset, nullptr, error)) {
        state.SkipWithError(("no headset session: " + error + window.error()).c_str());
        return;
    }
    reset_game_state();
    rt::EngineConfig config = shipped();
    config.simulated_clock = false;
    config.frame_rate = headset->display_rate();
    rt::OpenXrVr& xr = *headset;
    config.vr_backend = std::move(headset);
    rt::Engine engine(std::move(config));
    if (!engine.start(0)) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    rt::HeadsetLoop loop(engine, window, xr, state.range(1) == 0 ? rt::DrawQuality::low : rt::DrawQuality::high);
    for (int i = 0; i < 90; ++i) loop.step();
    loop.set_timing(true);
    rt::HeadsetFrameTimes sum;
    double worst = 0;
    for (auto _ : state) {
        if (!loop.step()) {
            state.SkipWithError("the session ended");
            break;
        }
        const rt::HeadsetFrameTimes& t = loop.last_times();
        sum.game += t.game;
        sum.build += t.build;
        sum.xr += t.xr;
        sum.submit += t.submit;
        worst = std::max(worst, t.game + t.build + t.xr);
    }
    const auto n = static_cast<double>(state.iterations());
    // Per frame, in milliseconds of the main thread's CPU.
    state.counters["cpu_ms"] = (sum.game + sum.build + sum.xr) / n;
    state.counters["worst_cpu_ms"] = worst;
    state.counters["game_ms"] = sum.game / n;
    state.counters["build_ms"] = sum.build / n;
    state.counters["xr_ms"] = sum.xr / n;
    state.counters["gl_ms"] = sum.submit / n;
    state.counters["meshes"] = loop.renderer().stats().meshes;
    rt::set_log_to_stderr(true);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadsetStereoFrame)->Args({1440, 0})->Args({1440, 1})->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
