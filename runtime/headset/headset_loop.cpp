#include "runtime/headset/headset_loop.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/headset/openxr_vr.h"
#include "runtime/object/scene_object.h"
#include "runtime/vr/head_camera.h"
#include "runtime/window/window.h"

namespace rt {
namespace {

// While the runtime has no frames for the game (before the session is ready), how often to look again.
constexpr auto idle_poll = std::chrono::milliseconds(10);

#if defined(__SANITIZE_ADDRESS__)
// As in the desktop loop: the GL driver's shader compiler keeps a few allocations past the context.
SceneRenderer* make_renderer(DrawQuality quality) {
    __lsan::ScopedDisabler driver_compiles;
    return new SceneRenderer(DrawSettings{.quality = quality});
}
#else
SceneRenderer* make_renderer(DrawQuality quality) { return new SceneRenderer(DrawSettings{.quality = quality}); }
#endif

// The eye in the world: the head camera (where the head put it) moved from the head to the eye.
EyeView eye_in_world(const SceneObject* camera, const HeadsetEye& eye) {
    Vec3 position;
    Quat rotation;
    if (camera) {
        position = camera->world_position();
        rotation = camera->world_rotation();
    }
    return {position + rotation * eye.from_head.position, normalize(rotation * eye.from_head.rotation), eye.angle_left,
            eye.angle_right, eye.angle_up, eye.angle_down};
}

// The left eye's image into the window, as large as fits with its shape kept.
void mirror(int eye_width, int eye_height, Window& window) {
    const int w = std::max(window.pixel_width(), 1), h = std::max(window.pixel_height(), 1);
    const double scale = std::min(static_cast<double>(w) / eye_width, static_cast<double>(h) / eye_height);
    const int mw = static_cast<int>(eye_width * scale), mh = static_cast<int>(eye_height * scale);
    const int x = (w - mw) / 2, y = (h - mh) / 2;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlitFramebuffer(0, 0, eye_width, eye_height, x, y, x + mw, y + mh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

bool stopped(const volatile std::sig_atomic_t* stop) { return stop && *stop; }

GLuint bound_draw_framebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    return static_cast<GLuint>(bound);
}

}  // namespace

bool start_headset_session(Window& window, OpenXrVr& headset, const volatile std::sig_atomic_t* stop, std::string& error) {
    while (headset.phase() == OpenXrVr::Phase::waiting) {
        window.poll(nullptr);
        if (window.close_requested() || stopped(stop)) headset.request_exit();
        headset.poll_events();
        if (headset.phase() == OpenXrVr::Phase::waiting) std::this_thread::sleep_for(idle_poll);
    }
    // One frame with nothing to show: the first display period is the display's rate.
    while (headset.phase() == OpenXrVr::Phase::running && headset.display_rate() <= 0) {
        if (headset.begin_frame()) headset.end_frame();
        headset.poll_events();
    }
    if (headset.phase() == OpenXrVr::Phase::lost) error = headset.error();
    return headset.phase() == OpenXrVr::Phase::running;
}

void run_in_headset(Engine& engine, Window& window, OpenXrVr& headset, const HeadsetRun& run, std::string& error) {
    const std::unique_ptr<SceneRenderer> made(make_renderer(run.quality));
    SceneRenderer& renderer = *made;
    if (!renderer.ok()) log_error("cannot draw the scenes (", renderer.error(), "); the headset shows its clear colour only");
    const Color clear = renderer.settings().clear_color;
    bool game_over = false;  // the game quit or was stopped: the session is ending

    for (uint64_t n = 0; run.frames == 0 || n < run.frames; ++n) {
        window.poll(nullptr);
        if (!game_over && (engine.quit_requested() || window.close_requested() || stopped(run.stop))) {
            game_over = true;
            headset.request_exit();
        }
        headset.poll_events();
        if (headset.phase() == OpenXrVr::Phase::lost) {
            error = headset.error();
            engine.request_quit(1);
            return;
        }
        if (headset.phase() == OpenXrVr::Phase::ended) break;
        if (headset.phase() == OpenXrVr::Phase::waiting) {
            std::this_thread::sleep_for(idle_poll);
            continue;
        }
        if (!headset.begin_frame()) continue;  // a lost session shows at the next events
        if (!game_over) engine.frame();

        bool mirrored = false;
        if (headset.should_render() && headset.locate_eyes()) {
            const SceneObject* camera = head_camera();
            for (int i = 0; i < OpenXrVr::eye_count; ++i) {
                int w = 0, h = 0;
                if (!headset.bind_eye(i, w, h)) continue;
                if (renderer.ok() && !game_over) {
                    renderer.draw(engine.world(), eye_in_world(camera, headset.eye(i)), w, h);
                } else {
                    glViewport(0, 0, w, h);
                    glClearColor(clear.r, clear.g, clear.b, 1);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                }
                // The image is the runtime's again once released: copy it first.
                if (i == 0) {
                    glBindFramebuffer(GL_READ_FRAMEBUFFER, bound_draw_framebuffer());
                    mirror(w, h, window);
                    mirrored = true;
                }
                headset.release_eye(i);
            }
        }
        headset.end_frame();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (mirrored) window.swap();
    }
    if (!game_over) engine.request_quit(0);
}

}  // namespace rt
