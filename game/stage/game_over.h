// The reset zone behind the player: a ball that enters it is out of play, and the attempt is
// lost when no ball is left.
#pragma once

#include <vector>

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Gameplay_Level_1;

class GameOver : public rt::Behaviour {
public:
    void on_create() override;
    /// A ball ("ball" or "multi_ball") entering counts out once: one that bounces out of the
    /// zone and comes back is not counted again until it has been put back in play.
    void on_trigger_enter(rt::Collider& other) override;

    /// Every ball is in play again (the level reset): each counts out at its next entry.
    void all_balls_back_in_play();
    /// `ball` is in play again (an extra ball shown for a new multiball).
    void ball_back_in_play(const rt::SceneObject& ball);

private:
    rt::Ref<Gameplay_Level_1> _gameplay_level_1;
    std::vector<rt::Ref<rt::SceneObject>> _balls_out;  // counted out since they were last put in play
};
