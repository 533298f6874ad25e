// The level timer: counts the attempt's seconds down once a second, rings the last three
// seconds, prompts for a strike while the ball waits, and reports a time-out to the level
// controller.
#pragma once

#include <cstdint>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Ball_Hit;
class Gameplay_Level_1;
class MM_AudioManager;

class Level_Timer : public rt::Behaviour {
public:
    int32_t level_time_int = 30;  // seconds of an attempt, before bonus time
    rt::Ref<rt::TextLabel> text;  // shows play_time
    rt::Ref<rt::SceneObject> hittheball_text;  // the hit-the-ball prompt
    rt::Ref<Ball_Hit> _ballhit;   // its is_ball_hit tells whether the ball was struck in this attempt

    /// The level is won: the count holds. Set by the level controller's level_win.
    bool player_won = false;
    /// The attempt is lost: the count holds. Set by the level controller's level_loose and by
    /// the timer itself at 0.
    bool player_lost = false;

    /// Starts the countdown, whose first step shows play_time at once.
    void on_enable() override;
    /// The countdown runs only while the timer is enabled.
    void on_disable() override;
    void on_start() override;

    /// A new attempt's count: play_time := level_time_int + free_time (free_time stays), and the
    /// bells and the prompt armed again. Called on start and by the win and lose sequences.
    void time_setup();

private:
    rt::Sequence countdown();
    bool ball_struck() const;

    rt::Ref<Gameplay_Level_1> _gameplaylevel_1;
    rt::Ref<MM_AudioManager> _audiomanager;
    bool _three = false;  // the 3-, 2- and 1-second bells have rung in this attempt
    bool _two = false;
    bool _one = false;
    const rt::Wait _wfs_one_second{1.0f};
    rt::SequenceId _countdown;
};
