#include "runtime/components/timeline_player.h"

#include <algorithm>
#include <cmath>

#include "runtime/time/clock.h"

namespace rt {

// The time is worked out from game time on demand, so the timeline needs no per-frame update:
// `offset_` is the timeline time at game time `play_start_`.

void TimelinePlayer::play() {
    if (is_playing()) return;
    double from = time();
    if (!looping && from >= duration) from = 0;  // played again after its end: from the start
    offset_ = from;
    play_start_ = rt::time().game_time();
    playing_ = true;
}

void TimelinePlayer::pause() {
    offset_ = time();
    playing_ = false;
}

void TimelinePlayer::stop() {
    playing_ = false;
    offset_ = 0;
}

void TimelinePlayer::set_time(double seconds) {
    offset_ = std::clamp(seconds, 0.0, static_cast<double>(std::max(duration, 0.0f)));
    play_start_ = rt::time().game_time();
}

double TimelinePlayer::time() const {
    const double length = std::max(duration, 0.0f);
    if (!playing_) return offset_;
    const double t = offset_ + (rt::time().game_time() - play_start_);
    if (looping) return length > 0 ? std::fmod(t, length) : 0;
    return std::min(t, length);
}

bool TimelinePlayer::is_playing() const {
    if (!playing_) return false;
    return looping ? duration > 0 : offset_ + (rt::time().game_time() - play_start_) < duration;
}

void TimelinePlayer::on_activated() {
    if (created_) return;
    created_ = true;
    if (play_on_create) play();
}

}  // namespace rt
