// Game time and the time settings: time scale, physics step, maximum frame time, target frame
// rate, run-in-background. Real (unscaled) time runs beside game time.
#pragma once

#include <cstdint>

namespace rt {

class Clock {
public:
    /// Seconds of game time since the engine started; frozen while the time scale is 0.
    double game_time() const { return game_time_; }
    /// Game time that this frame advanced by (scaled and clamped).
    float frame_time() const { return frame_time_; }
    /// This frame's real elapsed time, clamped but not scaled.
    float unscaled_frame_time() const { return unscaled_frame_time_; }
    /// Seconds of real time since the engine started (simulated in headless runs).
    double real_time() const { return real_time_; }
    /// Frames begun so far; the first frame is 1.
    uint64_t frame_count() const { return frame_count_; }

    float time_scale() const { return time_scale_; }
    /// 1 is normal speed, 0 freezes game time, waits and physics. Negative values are taken as 0.
    void set_time_scale(float scale) { time_scale_ = scale > 0 ? scale : 0; }
    /// Seconds of game time per fixed physics step.
    float physics_step() const { return static_cast<float>(physics_step_); }
    /// Ignored unless positive. Steps are counted against game time exactly: a step of 1.0 / 90
    /// at 90 frames a second runs once every frame, however long the run.
    void set_physics_step(double seconds) {
        if (seconds > 0) physics_step_ = seconds;
    }
    /// The longest real time a frame paced by a headset display may account for, so a stall
    /// does not leap the game ahead. Frames that nothing paces (a desktop window, headless runs)
    /// account for their real time up to the larger of this and `unpaced_stall_limit`, so game
    /// time keeps real time at any frame rate from 1 / unpaced_stall_limit up.
    float max_frame_time() const { return max_frame_time_; }
    void set_max_frame_time(float seconds) {
        if (seconds > 0) max_frame_time_ = seconds;
    }
    static constexpr double unpaced_stall_limit = 0.1;  // seconds: three 30 Hz frames
    /// Frames per second the real-time loop paces itself to; 0 or less means as the display
    /// allows. Headless runs keep their fixed simulated frame time.
    int target_frame_rate() const { return target_frame_rate_; }
    void set_target_frame_rate(int fps) { target_frame_rate_ = fps; }
    /// Whether the game keeps running while its window or headset has no focus.
    bool run_in_background() const { return run_in_background_; }
    void set_run_in_background(bool on) { run_in_background_ = on; }

    // --- Engine side ---
    /// Begins a frame that took `real_elapsed` seconds. `display_paced`: a headset display set
    /// the frame's pace, so anything longer than the maximum frame time is a stall.
    void begin_frame(double real_elapsed, bool display_paced);
    /// True while another fixed physics step fits in the game time not yet stepped; takes it.
    bool next_physics_step();

private:
    double game_time_ = 0;
    double real_time_ = 0;
    double physics_owed_ = 0;  // game time not yet covered by physics steps
    double physics_step_ = 0.02;
    float frame_time_ = 0;
    float unscaled_frame_time_ = 0;
    uint64_t frame_count_ = 0;
    float time_scale_ = 1;
    float max_frame_time_ = 1.0f / 3.0f;
    int target_frame_rate_ = -1;
    bool run_in_background_ = false;
};

/// The running engine's clock.
Clock& time();

}  // namespace rt
