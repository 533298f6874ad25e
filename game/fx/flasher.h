// Blinks between two scene objects while enabled: flash1 for speed1 seconds, flash2 for speed2.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Flasher : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> flash1;  // shown in phase 1
    rt::Ref<rt::SceneObject> flash2;  // shown in phase 2
    float speed1 = 0;                 // seconds of phase 1, read again at every phase
    float speed2 = 0;                 // seconds of phase 2, read again at every phase

    /// Starts a fresh cycle in phase 1.
    void on_enable() override;
    /// Ends the cycle, wherever it is.
    void on_disable() override;

private:
    rt::Sequence flash();
};
