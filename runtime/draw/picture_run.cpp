/*
 * Steps the engine a fixed number of frames and saves what its world looks like, at intervals, at
 * the end or both. Each picture is drawn into the offscreen framebuffer, read back into one reused
 * buffer and written as a PNG. Any failure ends the run at once.
 */
#include "runtime/draw/picture_run.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/app/engine.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"

namespace rt {

bool run_taking_pictures(Engine& engine, const PictureRun& run, std::string& error) {
    HeadlessContext context(run.width, run.height);
    if (!context.ok()) {
        error = "cannot draw without a display: " + context.error();
        return false;
    }
    // Declared after the context, so it is destroyed first, while its GL objects can still be
    // freed.
    SceneRenderer renderer(DrawSettings{.quality = run.quality});
    if (!renderer.ok()) {
        error = "cannot draw: " + renderer.error();
        return false;
    }
    std::vector<uint8_t> pixels;
    auto picture = [&](const std::filesystem::path& file) {
        context.bind();
        renderer.draw(engine.world(), run.width, run.height);
        renderer.read_pixels(run.width, run.height, pixels);
        return write_png(file, run.width, run.height, pixels, error);
    };
    if (run.every > 0) {
        std::error_code ec;
        std::filesystem::create_directories(run.series_dir, ec);
        if (ec) {
            error = "cannot make the picture folder " + run.series_dir.string() + ": " + ec.message();
            return false;
        }
    }
    // Rounded, so that a product such as 62.9999 still runs 63 frames.
    const auto frames = static_cast<uint64_t>(std::llround(run.seconds * run.frame_rate));
    double next = run.every;
    for (uint64_t i = 0; i < frames && !engine.quit_requested(); ++i) {
        engine.frame();
        // The tolerance absorbs rounding in the summed times. At clock time 0.35 with every = 0.1,
        // next moves from 0.1 to 0.4, so a frame gives at most one picture.
        if (run.every > 0 && engine.clock().real_time() + 1e-9 >= next) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06llu.png",
                          static_cast<unsigned long long>(engine.clock().frame_count()));
            if (!picture(run.series_dir / name)) return false;
            while (next <= engine.clock().real_time() + 1e-9) next += run.every;
        }
    }
    // Also taken when the engine quit early.
    return run.final_file.empty() || picture(run.final_file);
}

}  // namespace rt
