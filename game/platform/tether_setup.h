// Shows a light only on the tethered group of headsets, unless the scene switches it off.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Tether_Setup : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> _light;  // used only on tethered headsets
    bool _tether_off = false;         // keep the light off there too

    void on_start() override;
};
