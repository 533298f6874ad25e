// The stage's effect manager, on the object tagged "vfxmanager": moves the one explosion of the
// stage and the drum-hit sound to a struck object.
#pragma once

#include "game/audio/mm_audio_manager.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class VFX_Manager : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> explosion_1;      // moved to each hit; how it replays is up to the scene
    rt::Ref<MM_AudioManager> _audiomanager;   // whose drums_2 accompanies each explosion

    /// Moves the explosion and the drums_2 sound to `_transform`'s position (rotation untouched)
    /// and plays drums_2.
    void launch_explosion_1(const rt::SceneObject& _transform);
};
