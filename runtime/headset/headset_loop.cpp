#include "runtime/headset/headset_loop.h"

#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

GLuint bound_draw_framebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    return static_cast<GLuint>(bound);
}

// The eye's image bound for drawing into the window, as large as fits with its shape kept.
void mirror(int eye_width, int eye_height, Window& window) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bound_draw_framebuffer());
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

// Milliseconds of this thread's CPU time.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Adds the CPU time since the last mark to one of the frame's parts, when timing.
class Stopwatch {
public:
    explicit Stopwatch(bool on) : on_(on), last_(on ? cpu_ms() : 0) {}
    void add_to(double& part) {
        if (!on_) return;
        const double now = cpu_ms();
        part += now - last_;
        last_ = now;
    }

private:
    bool on_;
    double last_;
};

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

HeadsetLoop::HeadsetLoop(Engine& engine, Window& window, OpenXrVr& headset, DrawQuality quality)
    : engine_(engine), window_(window), headset_(headset), renderer_(make_renderer(quality)) {
    if (!renderer_->ok()) log_error("cannot draw the scenes (", renderer_->error(), "); the headset shows its clear colour only");
    engine_.clock().set_target_frame_rate(static_cast<int>(std::lround(headset_.display_rate())));
}

HeadsetLoop::~HeadsetLoop() = default;

bool HeadsetLoop::step(const volatile std::sig_atomic_t* stop) {
    times_ = {};
    Stopwatch watch(timing_);
    window_.poll(nullptr);
    if (!game_over_ && (engine_.quit_requested() || window_.close_requested() || stopped(stop))) {
        game_over_ = true;
        headset_.request_exit();
    }
    headset_.poll_events();
    switch (headset_.phase()) {
        case OpenXrVr::Phase::lost:
            error_ = headset_.error();
            engine_.request_quit(1);
            return false;
        case OpenXrVr::Phase::ended:
            if (!game_over_) engine_.request_quit(0);
            return false;
        case OpenXrVr::Phase::waiting: std::this_thread::sleep_for(idle_poll); return true;
        case OpenXrVr::Phase::running: break;
    }
    if (!headset_.begin_frame()) return true;  // a lost session shows at the next events
    watch.add_to(times_.xr);
    if (!game_over_) engine_.frame();
    watch.add_to(times_.game);

    bool mirrored = false;
    if (headset_.should_render() && headset_.locate_eyes()) {
        watch.add_to(times_.xr);
        const SceneObject* camera = head_camera();
        for (int i = 0; i < OpenXrVr::eye_count; ++i) {
            int w = 0, h = 0;
            const bool bound = headset_.bind_eye(i, w, h);
            watch.add_to(times_.xr);
            if (!bound) continue;
            if (renderer_->ok() && !game_over_) {
                const EyeView eye = eye_in_world(camera, headset_.eye(i));
                renderer_->build(engine_.world(), w, h, &eye);
                watch.add_to(times_.build);
                renderer_->submit(w, h);
            } else {
                const Color clear = renderer_->settings().clear_color;
                glViewport(0, 0, w, h);
                glClearColor(clear.r, clear.g, clear.b, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            // The image is the runtime's again once released: copy it first.
            if (i == 0) {
                mirror(w, h, window_);
                mirrored = true;
            }
            watch.add_to(times_.submit);
            headset_.release_eye(i);
            watch.add_to(times_.xr);
        }
    }
    headset_.end_frame();
    watch.add_to(times_.xr);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (mirrored) window_.swap();
    watch.add_to(times_.submit);
    return true;
}

void run_in_headset(Engine& engine, Window& window, OpenXrVr& headset, const HeadsetRun& run, std::string& error) {
    HeadsetLoop loop(engine, window, headset, run.quality);
    for (uint64_t n = 0; run.frames == 0 || n < run.frames; ++n)
        if (!loop.step(run.stop)) break;
    error = loop.error();
}

}  // namespace rt
