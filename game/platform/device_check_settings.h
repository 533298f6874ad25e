// Sets the physics step and the maximum frame time by headset type when its scene starts.
#pragma once

#include "runtime/object/behaviour.h"

class Device_Check_Settings : public rt::Behaviour {
public:
    void on_start() override;
};
