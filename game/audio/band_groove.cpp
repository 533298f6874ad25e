/*
 * Works out from the stem's playback time which state the musician should show and how many passes
 * into it the song is, then brings each animator into line. The song's clock is the only
 * reference, so the copies are corrected against it and not against each other. An animator is
 * commanded only when the state changes or it has drifted too far.
 */
#include "game/audio/band_groove.h"

#include <cmath>

#include "runtime/scene/type_registry.h"

namespace {

// How far (in passes of the clip) a copy may drift off the song before it is put back on the
// beat: 0.03 of a two-beat pass is 15 ms at 120 beats a minute, below what an eye catches.
constexpr float kDriftPasses = 0.03f;

// Rounding down keeps the result at 0 or above for negative input too: -0.25 gives 0.75.
float fraction(double x) { return static_cast<float>(x - std::floor(x)); }

}  // namespace

bool Band_Groove::playing_now(const std::string*& state, float& passes) const {
    const rt::AudioSource* source = stem.get();
    if (!source || !source->is_playing() || source->volume <= 0) return false;
    // At 120 beats a minute, 3 s into the stem is beat 6, which at 2 beats a pass is 3 passes.
    const double beats = source->time() * static_cast<double>(beats_per_minute) / 60.0;
    // With a phrase of 16 and 8 headbang beats, beats 8 up to 16 of each phrase headbang. The
    // phrase test comes first, as fmod by 0 gives NaN.
    const bool headbang = !headbang_state.empty() && phrase_beats > 0 &&
                          std::fmod(beats, static_cast<double>(phrase_beats)) >= phrase_beats - headbang_beats;
    state = headbang ? &headbang_state : &playing_state;
    passes = beats_per_pass > 0 ? static_cast<float>(beats / beats_per_pass) : 0.0f;
    return true;
}

void Band_Groove::on_frame() {
    const std::string* state = nullptr;
    float passes = 0;
    const bool playing = playing_now(state, passes);
    // States are compared by address, which works because playing_now points at the member
    // strings. The first frame counts as a change so that a silent musician is put to rest at
    // once.
    const bool changed = _first_frame || playing != _playing || (playing && state != _shown);
    _first_frame = false;
    _playing = playing;
    _shown = playing ? state : nullptr;
    for (const rt::Ref<rt::Animator>& ref : animators) {
        rt::Animator* animator = ref.get();
        if (!animator) continue;
        if (playing) {
            // Whole passes drop out and the rest wraps to between -0.5 and 0.5: an animator at
            // 0.99 against a song at 4.01 is off by -0.02, not -3.02, and is left alone.
            const float drift = fraction(animator->normalized_time() - passes + 0.5) - 0.5f;
            if (changed || std::fabs(drift) > kDriftPasses) animator->play(*state, 0, passes);
        } else if (changed) {
            if (resting_state.empty()) animator->stop();
            else animator->play(resting_state);
        }
    }
}

namespace {
const rt::Registration<Band_Groove> registration("Band_Groove", [](auto& t) {
    t.field("stem", &Band_Groove::stem);
    t.field("animators", &Band_Groove::animators);
    t.field("playing_state", &Band_Groove::playing_state);
    t.field("headbang_state", &Band_Groove::headbang_state);
    t.field("resting_state", &Band_Groove::resting_state);
    t.field("beats_per_minute", &Band_Groove::beats_per_minute);
    t.field("beats_per_pass", &Band_Groove::beats_per_pass);
    t.field("phrase_beats", &Band_Groove::phrase_beats);
    t.field("headbang_beats", &Band_Groove::headbang_beats);
});
}  // namespace
