// Per scene: on tethered headsets (and with no type reported) moves its object level with the
// camera centre, to the centre's depth; on any other headset hides it.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Visor_LocalAvatar_TetherSetup : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> camera_center;  // whose world z the object takes

    void on_start() override;
};
