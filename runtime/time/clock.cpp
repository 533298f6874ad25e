#include "runtime/time/clock.h"

#include <algorithm>

#include "runtime/base/services.h"

namespace rt {

Clock& time() { return detail::require(detail::services().clock, "the clock"); }

void Clock::begin_frame(double real_elapsed) {
    ++frame_count_;
    real_time_ += real_elapsed;
    double clamped = std::clamp(real_elapsed, 0.0, static_cast<double>(max_frame_time_));
    double step = clamped * time_scale_;
    unscaled_frame_time_ = static_cast<float>(clamped);
    frame_time_ = static_cast<float>(step);
    game_time_ += step;  // summed in double, so long runs keep their precision
}

bool Clock::next_physics_step() {
    // A step is due once game time has reached its end (within a rounding margin).
    if (physics_time_ + physics_step_ > game_time_ + 1e-6) return false;
    physics_time_ += physics_step_;
    return true;
}

}  // namespace rt
