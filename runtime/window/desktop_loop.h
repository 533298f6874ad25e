// Desktop play: the engine in real time in a window, drawn from the head camera.
#pragma once

#include <csignal>
#include <cstdint>

namespace rt {

class DesktopVr;
class Engine;
class Window;

struct DesktopRun {
    /// Frames to run before returning; 0 runs until a quit.
    uint64_t frames = 0;
    /// Set from a signal handler to stop after the current frame; may be null.
    const volatile std::sig_atomic_t* stop = nullptr;
};

/// How the frame-time overlay colours the smoothed frame time against the frame time aimed at:
/// green on target (within 5 %, for the timer's jitter), yellow a little past it (up to half as
/// long again), red beyond.
enum class FrameTimeBand : uint8_t { on_target, a_little_late, late };
FrameTimeBand frame_time_band(float frame_ms, float target_ms);
/// The frame time aimed at, in milliseconds: that of the target frame rate when the scene sets
/// one, else of the display's refresh rate when it is known, else of 90 Hz (a headset's).
float target_frame_ms(int target_frame_rate, int display_refresh_rate);

/// Runs `engine` in `window` until the game quits, the player quits (the close button, or the
/// quit prompt confirmed: the engine then quits with status 0), or `run` says stop. Each pass
/// reads the window's events into `desktop` (null when the input comes from elsewhere, such as
/// a replayed recording), runs one engine frame, draws the head camera's view with the frame-time
/// overlay and the quit prompt when shown, and swaps. Needs the window's GL context current.
void run_in_window(Engine& engine, Window& window, DesktopVr* desktop, const DesktopRun& run);

}  // namespace rt
