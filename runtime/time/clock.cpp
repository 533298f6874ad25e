#include "runtime/time/clock.h"

#include <algorithm>

#include "runtime/base/services.h"

namespace rt {

Clock& time() { return detail::require(detail::services().clock, "the clock"); }

void Clock::begin_frame(double real_elapsed, bool display_paced) {
    ++frame_count_;
    real_time_ += real_elapsed;
    const double limit = display_paced ? max_frame_time_ : std::max<double>(max_frame_time_, unpaced_stall_limit);
    const double clamped = std::clamp(real_elapsed, 0.0, limit);
    const double step = clamped * time_scale_;
    unscaled_frame_time_ = static_cast<float>(clamped);
    frame_time_ = static_cast<float>(step);
    game_time_ += step;  // summed in double, so long runs keep their precision
    physics_owed_ += step;
}

bool Clock::next_physics_step() {
    // What is owed stays below a step or so, so its rounding never builds up; the margin, a
    // millionth of a step, takes what rounding leaves of a whole number of steps as that number
    // (three steps of 1/90 s in a frame of 1/30 s).
    if (physics_owed_ < physics_step_ * (1 - 1e-6)) return false;
    physics_owed_ -= physics_step_;
    return true;
}

}  // namespace rt
