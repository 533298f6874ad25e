// Every frame, takes a target's local rotation mirrored front to back: (x, y, -z, -w). Under a
// parent scaled by -1 along z it keeps a mirror image turned as the target is (the home scene's
// mirror follows the player's rig this way).
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class MirrorAvatar : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> target;  // whose local rotation is mirrored

    void on_frame() override;
};
