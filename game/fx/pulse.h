// A chase over six lights: they switch on one after another, then off in the same order, then
// all rest dark for time_interval. Starts once, on start; the times are fixed on creation.
#pragma once

#include <array>

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Pulse : public rt::Behaviour {
public:
    float time_interval = 0;  // pause after each full chase
    float chase_speed = 0;    // step time of the chase
    rt::Ref<rt::SceneObject> pulse_1, pulse_2, pulse_3, pulse_4, pulse_5, pulse_6;  // chase order

    void on_create() override;
    void on_start() override;

private:
    rt::Sequence pulse();
    void all_off();
    std::array<const rt::Ref<rt::SceneObject>*, 6> chase_order() const;

    rt::Wait _time_interval;
    rt::Wait _chase_speed;
};
