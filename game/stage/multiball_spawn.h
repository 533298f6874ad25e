// Counts a ball in play from the moment it becomes active: each extra ball carries one.
#pragma once

#include "runtime/object/behaviour.h"

class Multiball_Spawn : public rt::Behaviour {
public:
    /// balls_in_play + 1, and the reset zones count this ball out again when it next reaches them.
    void on_enable() override;
};
