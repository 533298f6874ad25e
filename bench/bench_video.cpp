// Video: the shipped tutorial clip (1280x720, 30 frames a second, H.264 with AAC) as the game
// plays it. The main thread's share per picture (choosing the due picture, uploading it into the
// screen's texture) and the worker's decoding speed against real time.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/core/score_mgr.h"
#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/components/video_player.h"
#include "runtime/draw/headless_context.h"
#include "runtime/scene/resources.h"
#include "runtime/video/video_decoder.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int tutorial_scene = 3;

std::shared_ptr<const rt::VideoClip> tutorial_clip() {
    std::string error;
    auto clip = rt::read_video_clip(std::filesystem::path(RIFFBALL_CONTENT_DIR) / "video" / "tutorial.mp4", error);
    if (!clip) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(1);
    }
    return clip;
}

// The worker alone: every picture of the clip decoded and converted, as fast as it goes.
void BM_VideoWorkerDecodes(benchmark::State& state) {
    const auto clip = tutorial_clip();
    int64_t pictures = 0;
    double seconds = 0;
    for (auto _ : state) {
        rt::VideoDecoder decoder(clip, false);
        decoder.ready(true);
        const auto start = clock_type::now();
        const int frames = static_cast<int>(clip->length * clip->frame_rate);
        for (int i = 0; i < frames; ++i) decoder.advance(i / clip->frame_rate, true);
        seconds += std::chrono::duration<double>(clock_type::now() - start).count();
        pictures += frames;
    }
    state.counters["pictures_per_s"] = static_cast<double>(pictures) / seconds;
    state.counters["x_real_time"] = static_cast<double>(pictures) / clip->frame_rate / seconds;
}
BENCHMARK(BM_VideoWorkerDecodes)->Unit(benchmark::kMillisecond)->Iterations(2);

// The main thread in the shipped tutorial, the engine running in real time at the clip's 30
// frames a second, so that every frame has a new picture decoded by the worker on another core.
// Timed per picture: the player's update (choosing the due picture; the engine's frame has run it
// once already, so this is its cost when nothing is due) and the upload the renderer makes of a
// new picture: glTexSubImage2D of the 1280x720 RGBA picture into a texture of its size, as
// SceneRenderer does it.
void BM_VideoMainThreadPerPicture(benchmark::State& state) {
    Score_Mgr::level_to_load = tutorial_scene;
    rt::set_log_to_stderr(false);
    rt::EngineConfig config;
    config.content_dir = RIFFBALL_CONTENT_DIR;
    config.store = rt::make_memory_store();
    config.simulated_clock = false;  // real-time pacing: the player never waits for the worker
    config.frame_rate = 30;
    config.audio_output = rt::AudioOutput::none;
    rt::Engine engine(std::move(config));
    if (!engine.start(0)) {
        std::fprintf(stderr, "bench: the game did not start: %s\n", engine.error().c_str());
        std::exit(1);
    }
    rt::HeadlessContext context(16, 16);
    if (!context.ok()) {
        std::fprintf(stderr, "bench: cannot draw: %s\n", context.error().c_str());
        std::exit(1);
    }
    rt::VideoPlayer* player = nullptr;
    for (int i = 0; i < 300 && !(player && player->is_playing()); ++i) {
        engine.frame();
        player = rt::find_first<rt::VideoPlayer>();
    }
    if (!player || !player->is_playing()) {
        std::fprintf(stderr, "bench: the tutorial video does not play\n");
        std::exit(1);
    }
    const int w = player->clip->width, h = player->clip->height;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    double update_total = 0, upload_total = 0;
    int64_t pictures = 0;
    uint64_t last = 0;
    for (auto _ : state) {
        engine.frame();
        const auto t0 = clock_type::now();
        player->update(false);
        const auto t1 = clock_type::now();
        uint64_t serial = 0;
        const uint8_t* picture = player->picture(serial);
        double upload = 0;
        if (picture && serial != last) {
            const auto u0 = clock_type::now();
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture);
            upload = std::chrono::duration<double>(clock_type::now() - u0).count();
            last = serial;
            ++pictures;
        }
        glFinish();
        const double update = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(update + upload);
        update_total += update;
        upload_total += upload;
        if (!player->is_playing()) break;
    }
    glDeleteTextures(1, &texture);
    const double n = static_cast<double>(state.iterations());
    state.counters["update_us"] = update_total / n * 1e6;
    state.counters["upload_us"] = pictures ? upload_total / static_cast<double>(pictures) * 1e6 : 0;
    state.counters["new_pictures"] = static_cast<double>(pictures) / n;
}
BENCHMARK(BM_VideoMainThreadPerPicture)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
