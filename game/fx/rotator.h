// A constant spin about the object's own axes. The turn is per frame, not per second, so the
// speed follows the frame rate.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"

class Rotator : public rt::Behaviour {
public:
    rt::Vec3 rotate_amount;        // Euler angles in degrees, per frame
    float speed_multiplier = 1;    // factor on rotate_amount

    void on_frame() override;
};
