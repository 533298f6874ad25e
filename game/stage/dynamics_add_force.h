// A trigger volume that pushes every body inside it along the volume's up direction.
#pragma once

#include "runtime/object/behaviour.h"

class Dynamics_Add_Force : public rt::Behaviour {
public:
    float amount_force = 0;  // an acceleration along the object's up direction

    void on_trigger_stay(rt::Collider& other) override;
};
