// Keeps only the flippers for the player's hand: the left layout for left-handed players, the
// right one for right-handed players, both when the hand is not known.
#pragma once

#include "runtime/object/behaviour.h"

class Flipper_OnOff : public rt::Behaviour {
public:
    bool _is_left_flipper = false;  // part of the left-handed layout

    void on_start() override;
};
