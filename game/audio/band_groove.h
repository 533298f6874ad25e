// A musician playing to the song: while its stem is audible (the stem rule keeps its volume up)
// the musician's animators play the playing clip on the song's beat, headbanging through the end
// of every phrase; once the stem falls silent the musician stops and rests. Drives every copy of
// the musician it is given (a target's lit and unlit looks), so they move as one.
#pragma once

#include <string>
#include <vector>

#include "runtime/anim/animator.h"
#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"

class Band_Groove : public rt::Behaviour {
public:
    rt::Ref<rt::AudioSource> stem;                 // the part this musician plays; none: always resting
    std::vector<rt::Ref<rt::Animator>> animators;  // the musician's copies
    std::string playing_state = "strum";           // while the stem is heard
    std::string headbang_state;                    // through the last headbang_beats of a phrase; empty: never
    std::string resting_state = "idle";            // while it is silent; empty: the pose holds
    float beats_per_minute = 120;                  // the song's tempo
    float beats_per_pass = 2;                      // beats one pass of the playing states lasts
    float phrase_beats = 16;
    float headbang_beats = 8;

    /// Whether the musician plays now (its stem audible), as of the last frame.
    bool is_playing() const { return _playing; }

    void on_frame() override;

private:
    /// The state for now and how far into it (passes) the song is; false when resting.
    bool playing_now(const std::string*& state, float& passes) const;

    bool _playing = false;
    const std::string* _shown = nullptr;  // the state the copies were last put in
    bool _first_frame = true;
};
