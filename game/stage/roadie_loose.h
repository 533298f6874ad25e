// A small show for a lost attempt: the roadie appears and his flashlight blinks three times.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Roadie_Loose : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> roadie;
    rt::Ref<rt::SceneObject> flashlight;

    void on_enable() override;
    /// Started on every enable: 1.5 s, then three 0.2 s flashes with 0.2 s gaps.
    rt::Sequence roadie_show();
};
