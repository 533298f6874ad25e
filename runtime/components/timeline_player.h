// A timeline player: a fixed-length sequence of animation that plays out over game time.
#pragma once

#include "runtime/object/component.h"

namespace rt {

class TimelinePlayer : public Component {
public:
    /// Seconds from start to end.
    float duration = 1;
    bool looping = false;
    bool play_on_create = false;

    /// Plays from the current time (from the start once a timeline that does not loop has ended);
    /// does nothing while playing.
    void play();
    /// Stops where it is.
    void pause();
    /// Stops and rewinds.
    void stop();
    /// Moves to `seconds` (kept within 0 to duration); a playing timeline goes on from there.
    void set_time(double seconds);
    /// Seconds into the timeline.
    double time() const;
    /// Playing and, unless it loops, not yet at its end.
    bool is_playing() const;

    /// Plays at the first activation when play_on_create is set; its time runs on while inactive.
    void on_activated() override;

private:
    bool playing_ = false;
    bool created_ = false;
    double offset_ = 0;      // time when last set or paused
    double play_start_ = 0;  // game time when play() last ran
};

}  // namespace rt
