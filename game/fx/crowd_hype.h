// The crowd's mood: the figures under this object nod along while the stage is quiet and start
// jumping as targets light, more of them and harder (on every beat) the more are lit, until all
// of them go wild; a cheer sends everyone wild for a while (the win's show). Each figure is a
// child of this object with an Animator playing the crowd figure's clips, on the song's beat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/anim/animator.h"
#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"

class Crowd_Hype : public rt::Behaviour {
public:
    bool follow_lit_targets = true;   // the stage's lit targets raise the hype
    float hype = 0;                   // 0 to 1: the hype with nothing lit (or off the stage)
    int32_t targets_for_frenzy = 13;  // lit targets at which everyone goes wild
    std::string calm_state = "idle";
    std::string jump_state = "jump";
    std::string frenzy_state = "jump_fast";
    // Beats one pass of each state lasts, to start it on the beat.
    float calm_beats = 4, jump_beats = 2, frenzy_beats = 1;
    rt::Ref<rt::AudioSource> beat;  // the song the crowd moves to; none: game time at 120 a minute
    float beats_per_minute = 120;

    /// Everyone wild for `seconds` from now, whatever is lit.
    void cheer(float seconds);
    /// 0 (all calm) to 1 (all wild), now.
    float current_hype() const;
    /// How many figures play each mood (0 calm, 1 jumping, 2 wild), as of the last frame.
    int figures_in(int mood) const;

    /// The first time: finds the figures (its children with an animator).
    void on_enable() override;
    void on_frame() override;

private:
    struct Figure {
        rt::Ref<rt::Animator> animator;
        float threshold = 0;  // the hype at which it starts jumping
        float offset = 0;     // passes off the exact beat: a crowd is not a drill team
        int mood = -1;
    };
    double beats_now() const;

    std::vector<Figure> _figures;
    bool _found = false;
    double _cheer_until = -1;  // game time
};
