// Headset play: the engine paced by the headset's display, each eye drawn into its swapchain
// image, the window mirroring the left eye.
#pragma once

#include <csignal>
#include <cstdint>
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

/// Runs `engine`, whose VR backend is `headset`, until the game quits, the session ends (the
/// runtime stops it, the window's close button, a signal: the engine quits with status 0) or is
/// lost (status 1, and `error` says why). Each pass: the window's events, the runtime's events,
/// xrWaitFrame and xrBeginFrame, one engine frame, both eyes drawn from the head camera moved
/// to each eye, the left one copied into the window, xrEndFrame, the window's swap. Between a
/// stop and the session's end the frames go on without the game. Needs the window's GL context
/// current.
void run_in_headset(Engine& engine, Window& window, OpenXrVr& headset, const HeadsetRun& run, std::string& error);

}  // namespace rt
