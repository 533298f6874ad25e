// Headset play: the engine paced by the headset's display, each eye drawn into its swapchain
// image, the window mirroring the left eye.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/draw/renderer.h"

namespace rt {

class Engine;
class OpenXrVr;
class Window;

struct HeadsetRun {
    /// Frames to run before returning; 0 runs until the session or the game ends.
    uint64_t frames = 0;
    /// Set from a signal handler to end the session after the current frame; may be null.
    const volatile std::sig_atomic_t* stop = nullptr;
    DrawQuality quality = DrawQuality::automatic;
};

/// Waits, handling the window's events, until the runtime makes the session ready, then begins
/// it and runs one empty frame, which gives the display's rate (OpenXrVr::display_rate). False
/// when the session ends first (the window closed, the runtime said so) or is lost: `error` is
/// set then for a lost one only.
bool start_headset_session(Window& window, OpenXrVr& headset, const volatile std::sig_atomic_t* stop, std::string& error);

/// The main thread's time in one pass, by its CPU clock (milliseconds), when timing is on.
struct HeadsetFrameTimes {
    double game = 0;    // the engine's frame, the input read from the runtime included
    double build = 0;   // both eyes' draw lists
    double submit = 0;  // both eyes handed to GL, and the mirror's copy
    double xr = 0;      // the runtime's frame calls: wait, begin, eyes, images, end
};

/// The frame loop of headset play, one pass at a time (run_in_headset runs it).
class HeadsetLoop {
public:
    /// Makes the renderer on the window's GL context, which must be current. The display's rate
    /// becomes the engine's target frame rate.
    HeadsetLoop(Engine& engine, Window& window, OpenXrVr& headset, DrawQuality quality = DrawQuality::automatic);
    ~HeadsetLoop();
    HeadsetLoop(const HeadsetLoop&) = delete;
    HeadsetLoop& operator=(const HeadsetLoop&) = delete;

    /// One pass: the window's events, the runtime's events, xrWaitFrame and xrBeginFrame, one
    /// engine frame, both eyes drawn from the head camera moved to each eye, the left one copied
    /// into the window, xrEndFrame, the window's swap. A quit of the game, the window's close
    /// button or `stop` ask the runtime to end the session; the frames go on without the game
    /// until it has. False once the session has ended (the engine quits with status 0) or was
    /// lost (status 1; error() says why). Allocates nothing in the steady state.
    bool step(const volatile std::sig_atomic_t* stop = nullptr);
    const std::string& error() const { return error_; }

    /// Times each pass's parts (last_times) by the thread's CPU clock; off unless asked.
    void set_timing(bool on) { timing_ = on; }
    const HeadsetFrameTimes& last_times() const { return times_; }
    SceneRenderer& renderer() { return *renderer_; }

private:
    Engine& engine_;
    Window& window_;
    OpenXrVr& headset_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::string error_;
    bool game_over_ = false;  // the game quit or was stopped: the session is ending
    bool timing_ = false;
    HeadsetFrameTimes times_;
};

/// Runs HeadsetLoop::step until it returns false or `run.frames` have passed (the session then
/// goes on; a later call continues it). `error` says why a lost session was lost.
void run_in_headset(Engine& engine, Window& window, OpenXrVr& headset, const HeadsetRun& run, std::string& error);

}  // namespace rt
