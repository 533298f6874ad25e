// Shows three ball objects whenever it is enabled.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Enable_Balls : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> ball1, ball2, ball3;

    /// Activates ball1, ball2 and ball3.
    void on_enable() override;
};
