/*
 * The first enable gathers the figures and gives each a fixed threshold and offset. From then on
 * each frame turns the cheer, the base hype and the score manager's count into one hype value,
 * compares it with each threshold and restarts an animation only where the mood changed. The beat
 * clock picks the point in the clip at which it starts.
 */
#include "game/fx/crowd_hype.h"

#include <algorithm>
#include <cmath>

#include "game/core/score_mgr.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"

namespace {

// Uses floor, not truncation, so a negative x also lands in 0..1: -0.04 gives 0.96.
float fraction(double x) { return static_cast<float>(x - std::floor(x)); }

// The golden ratio's steps spread the figures' thresholds evenly over 0..1 in any count, with
// neighbours far apart: as the hype rises the jumping spreads through the crowd, not row by row.
constexpr double kGolden = 0.6180339887;

}  // namespace

void Crowd_Hype::on_enable() {
    // The children are searched once; a later enable keeps the same figures and moods.
    if (_found) return;
    _found = true;
    for (rt::SceneObject* child : object().children()) {
        rt::Animator* animator = child->get<rt::Animator>();
        if (!animator) continue;
        const double n = static_cast<double>(_figures.size());
        Figure f;
        f.animator = animator;
        // n counts figures, not children, so a child without an animator leaves no gap. The first
        // three thresholds are about 0.309, 0.927 and 0.545.
        f.threshold = fraction((n + 0.5) * kGolden);
        // Stays within 0.08 of a pass either way; the first figure gets (0.25 - 0.5) * 0.16 =
        // -0.04.
        f.offset = (fraction(n * 0.381966 + 0.25) - 0.5f) * 0.16f;
        _figures.push_back(f);
    }
}

// The later end wins: after cheer(5) at time 10, cheer(1) at time 12 still leaves the end at 15.
void Crowd_Hype::cheer(float seconds) { _cheer_until = std::max(_cheer_until, rt::time().game_time() + seconds); }

float Crowd_Hype::current_hype() const {
    if (rt::time().game_time() < _cheer_until) return 1;
    float h = hype;
    if (follow_lit_targets && targets_for_frenzy > 0)
        h = std::max(h, static_cast<float>(Score_Mgr::remaining_collectibles) / static_cast<float>(targets_for_frenzy));
    return std::clamp(h, 0.0f, 1.0f);
}

int Crowd_Hype::figures_in(int mood) const {
    return static_cast<int>(std::count_if(_figures.begin(), _figures.end(), [mood](const Figure& f) { return f.mood == mood; }));
}

double Crowd_Hype::beats_now() const {
    const rt::AudioSource* song = beat.get();
    const double seconds = song && song->is_playing() ? song->time() : rt::time().game_time();
    return seconds * static_cast<double>(beats_per_minute) / 60.0;
}

void Crowd_Hype::on_frame() {
    const float h = current_hype();
    const double beats = beats_now();
    for (Figure& f : _figures) {
        // Jumping from its threshold on; wild from halfway between it and everyone jumping.
        const int mood = h >= 1 || h > f.threshold ? (h >= 0.6f + 0.4f * f.threshold ? 2 : 1) : 0;
        // play() would restart the clip, so it is called on a change only. The initial mood of -1
        // matches none, which makes the first frame start every figure. With threshold 0.309 and
        // 13 targets for frenzy, a count of 5 (0.385) means jumping and 10 (0.769, past 0.724)
        // means wild.
        if (mood == f.mood) continue;
        f.mood = mood;
        rt::Animator* animator = f.animator.get();
        if (!animator) continue;
        const std::string& state = mood == 2 ? frenzy_state : mood == 1 ? jump_state : calm_state;
        const float pass_beats = mood == 2 ? frenzy_beats : mood == 1 ? jump_beats : calm_beats;
        const float passes = pass_beats > 0 ? static_cast<float>(beats / pass_beats) : 0.0f;
        // At 120 a minute, 3 s is 6 beats, or 1.5 passes of a 4-beat clip; an offset of -0.04
        // starts it at 0.46.
        animator->play(state, 0, fraction(passes + f.offset + 1));
    }
}

namespace {
const rt::Registration<Crowd_Hype> registration("Crowd_Hype", [](auto& t) {
    t.field("follow_lit_targets", &Crowd_Hype::follow_lit_targets);
    t.field("hype", &Crowd_Hype::hype);
    t.field("targets_for_frenzy", &Crowd_Hype::targets_for_frenzy);
    t.field("calm_state", &Crowd_Hype::calm_state);
    t.field("jump_state", &Crowd_Hype::jump_state);
    t.field("frenzy_state", &Crowd_Hype::frenzy_state);
    t.field("calm_beats", &Crowd_Hype::calm_beats);
    t.field("jump_beats", &Crowd_Hype::jump_beats);
    t.field("frenzy_beats", &Crowd_Hype::frenzy_beats);
    t.field("beat", &Crowd_Hype::beat);
    t.field("beats_per_minute", &Crowd_Hype::beats_per_minute);
});
}  // namespace
