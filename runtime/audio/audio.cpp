#include "runtime/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/services.h"
#include "runtime/time/clock.h"

namespace rt {

Audio& audio() { return detail::require(detail::services().audio, "the audio"); }

namespace detail {
uint64_t audio_frame() {
    const Clock* clock = services().clock;
    return clock ? clock->frame_count() : 0;
}
}  // namespace detail

namespace {
// Float frame times summed up drift by far less than this; without it a clip could last one
// frame longer than its length.
constexpr double end_slack = 1e-6;
}  // namespace

Audio::Audio() {
    // Joining and leaving happen on activation, which may be every frame: no growth then.
    sources_.reserve(256);
    one_shots_.reserve(64);
}

void Audio::play_clip_at_point(const Asset<AudioClip>& clip, Vec3 position, float volume) {
    if (!clip) return;
    one_shots_.push_back({clip->length, position, volume, detail::audio_frame()});
    ++one_shots_started_;
}

size_t Audio::one_shots_sounding() const { return one_shots_.size(); }

void Audio::update(double seconds) {
    if (paused_ || seconds <= 0) return;
    const uint64_t frame = detail::audio_frame();
    for (AudioSource* s : sources_) {
        if (!s->playing_ || s->started_frame_ == frame) continue;
        const AudioClip* clip = s->clip.get();
        if (!clip) {  // the clip was taken away while playing
            s->stop();
            continue;
        }
        s->position_ += seconds;
        if (s->position_ + end_slack < clip->length) continue;
        if (s->loop) {
            s->position_ = std::fmod(s->position_, clip->length);
        } else {
            s->stop();
        }
    }
    for (size_t i = 0; i < one_shots_.size();) {
        OneShot& shot = one_shots_[i];
        if (shot.started_frame != frame) shot.remaining -= seconds;
        if (shot.remaining > end_slack) {
            ++i;
            continue;
        }
        shot = one_shots_.back();
        one_shots_.pop_back();
    }
}

void Audio::add(AudioSource& source) {
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void Audio::remove(AudioSource& source) {
    auto it = std::find(sources_.begin(), sources_.end(), &source);
    if (it == sources_.end()) return;
    *it = sources_.back();
    sources_.pop_back();
}

}  // namespace rt
