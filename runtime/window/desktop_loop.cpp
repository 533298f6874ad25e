#include "runtime/window/desktop_loop.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/draw/renderer.h"
#include "runtime/vr/desktop_vr.h"
#include "runtime/window/window.h"

namespace rt {
namespace {

constexpr const char* plain_title = "Riffball";
constexpr const char* prompt_title = "Riffball - press Esc or Enter again to quit";

// Real time between frames, smoothed so the overlay can be read.
class FrameTimer {
public:
    void tick() {
        const auto now = std::chrono::steady_clock::now();
        if (started_) {
            const float ms = std::chrono::duration<float, std::milli>(now - last_).count();
            average_ms_ = average_ms_ > 0 ? average_ms_ + (ms - average_ms_) * 0.1f : ms;
            since_text_ += ms;
        }
        started_ = true;
        last_ = now;
    }
    float average_ms() const { return average_ms_; }
    /// True a few times a second: time to renew the overlay's text.
    bool text_due() {
        if (since_text_ < 250) return false;
        since_text_ = 0;
        return true;
    }

private:
    std::chrono::steady_clock::time_point last_;
    bool started_ = false;
    float average_ms_ = 0;
    float since_text_ = 1e9f;
};

// A rectangle of one colour, in pixels from the bottom left.
void fill(int x, int y, int w, int h, float r, float g, float b) {
    if (w <= 0 || h <= 0) return;
    glScissor(x, y, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The overlay's bars, drawn over the scene: the frame time along the bottom (10 pixels a
// millisecond, coloured by its band, with a white tick where the target frame time ends) and a
// red band along the top while the quit prompt is open. They need no font, so they show even
// when the scene cannot be drawn.
void draw_bars(int width, int height, bool frame_time, float ms, float target_ms, bool prompt) {
    glEnable(GL_SCISSOR_TEST);
    if (frame_time) {
        const int bar = std::min(static_cast<int>(ms * 10.0f), width);
        switch (frame_time_band(ms, target_ms)) {
            case FrameTimeBand::on_target: fill(0, 0, bar, 6, 0.1f, 0.85f, 0.1f); break;
            case FrameTimeBand::a_little_late: fill(0, 0, bar, 6, 0.95f, 0.85f, 0.1f); break;
            case FrameTimeBand::late: fill(0, 0, bar, 6, 0.95f, 0.15f, 0.1f); break;
        }
        fill(static_cast<int>(target_ms * 10.0f), 0, 2, 10, 1, 1, 1);
    }
    if (prompt) fill(0, height - 8, width, 8, 0.9f, 0.1f, 0.1f);
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace

FrameTimeBand frame_time_band(float frame_ms, float target_ms) {
    if (frame_ms <= target_ms * 1.05f) return FrameTimeBand::on_target;
    if (frame_ms <= target_ms * 1.5f) return FrameTimeBand::a_little_late;
    return FrameTimeBand::late;
}

float target_frame_ms(int target_frame_rate, int display_refresh_rate) {
    const int hz = target_frame_rate > 0 ? target_frame_rate : display_refresh_rate > 0 ? display_refresh_rate : 90;
    return 1000.0f / static_cast<float>(hz);
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
// The GL driver behind a window keeps a few allocations of its shader compiler past the context;
// they are the driver's, so the leak checker looks away while the renderer is made.
SceneRenderer* make_renderer() {
    __lsan::ScopedDisabler driver_compiles;
    return new SceneRenderer;
}
#else
SceneRenderer* make_renderer() { return new SceneRenderer; }
#endif
}  // namespace

void run_in_window(Engine& engine, Window& window, DesktopVr* desktop, const DesktopRun& run) {
    const std::unique_ptr<SceneRenderer> made(make_renderer());
    SceneRenderer& renderer = *made;
    if (!renderer.ok()) log_error("cannot draw the scenes (", renderer.error(), "); the window shows its clear colour only");
    const Color clear = renderer.settings().clear_color;
    FrameTimer timer;
    char text[128] = "";
    char shown_text[128] = "";
    bool prompt_shown = false;

    for (uint64_t n = 0; run.frames == 0 || n < run.frames; ++n) {
        if (engine.quit_requested() || (run.stop && *run.stop)) break;
        window.poll(desktop);
        if (window.close_requested() || (desktop && desktop->quit_requested())) {
            engine.request_quit(0);
            break;
        }
        const int width = std::max(window.pixel_width(), 1), height = std::max(window.pixel_height(), 1);
        if (desktop) desktop->set_view(renderer.settings().vertical_fov_degrees, static_cast<float>(width) / static_cast<float>(height));

        engine.frame();

        // The overlay's line of text: the frame time when asked for, then the quit prompt.
        timer.tick();
        const bool prompt = desktop && desktop->quit_prompt_open();
        if (timer.text_due() || prompt != prompt_shown) {
            int used = 0;
            text[0] = '\0';
            const float ms = timer.average_ms();
            if (window.overlay_shown() && ms > 0)
                used = std::snprintf(text, sizeof text, "%.1f ms  %.0f fps   ", static_cast<double>(ms),
                                     static_cast<double>(1000.0f / ms));
            if (prompt && used >= 0 && static_cast<size_t>(used) < sizeof text)
                std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "Quit? Esc or Enter again quits (%.0f s)",
                              static_cast<double>(desktop->quit_prompt_seconds_left()));
            if (std::strcmp(text, shown_text) != 0) {
                renderer.set_overlay_text(text);
                std::memcpy(shown_text, text, sizeof text);
            }
        }
        if (prompt != prompt_shown) {
            window.set_title(prompt ? prompt_title : plain_title);
            prompt_shown = prompt;
        }

        if (renderer.ok()) {
            renderer.draw(width, height);
        } else {
            glViewport(0, 0, width, height);
            glClearColor(clear.r, clear.g, clear.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        draw_bars(width, height, window.overlay_shown(), timer.average_ms(),
                  target_frame_ms(engine.clock().target_frame_rate(), window.refresh_rate()), prompt);
        window.swap();
    }
}

}  // namespace rt
