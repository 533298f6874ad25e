// The win, on the controller's Win object: raises the level, celebrates for 9 s, banks 50 bonus
// seconds and leaves through the loading scene to the scene set for the next level.
#pragma once

#include <cstdint>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

namespace rt {
class RigidBody;
}
class Score_Level_Value;
class MM_AudioManager;
class VFX_Manager;
class Level_Timer;
class Gameplay_Level_1;

class Win_Sequence : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> ball;
    rt::Ref<Score_Level_Value> _score_level_value;
    rt::Ref<rt::TextLabel> text_level_value;  // may be absent
    int32_t level_to_load_int = 0;            // build index played after this win

    void on_enable() override;
    /// Started on every enable; ends the scene.
    rt::Sequence win_sequence();

private:
    rt::Ref<rt::RigidBody> _rigidbody;
    rt::Wait wfs_delay;
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<VFX_Manager> _vfxmanager;
    rt::Ref<Level_Timer> _level_timer;
    rt::Ref<Gameplay_Level_1> _gameplay_level_1;
    bool first_initialization_completed = false;
};
