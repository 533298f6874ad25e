// The reset zone behind the player: a ball that enters it is out of play, and the attempt is
// lost when no ball is left.
#pragma once

#include "runtime/object/behaviour.h"

class Gameplay_Level_1;

class GameOver : public rt::Behaviour {
public:
    void on_create() override;
    void on_trigger_enter(rt::Collider& other) override;

private:
    rt::Ref<Gameplay_Level_1> _gameplay_level_1;
};
