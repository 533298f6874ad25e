// A stage target: a ball hit bounces the ball, lights the target, pulses it, tops up the stems
// of its band members and sets its flag in the level controller; the first hit of an attempt
// also names it on the stage label, speaks its call-out and counts it.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

namespace rt {
class RigidBody;
}
class Flasher_Material;
class Gameplay_Level_1;
class MM_AudioManager;
class VFX_Manager;

class Hit_Reaction : public rt::Behaviour {
public:
    /// Keep the unlit look visible when lit, and pulse it instead of the lit look.
    bool optimized_lit_unlit = false;
    rt::Ref<rt::SceneObject> unlit;
    rt::Ref<rt::SceneObject> lit;
    rt::Ref<Flasher_Material> arrow_flasher_script;  // may be absent
    rt::Vec3 bounce_strength{0.0f, 2.0f, -2.0f};     // force on the main ball at each hit

    // Which target this is; every flag set is handled on a hit.
    bool pa_l = false, pa_r = false;
    bool monitor_l = false, monitor_r = false;
    bool amp_l = false, amp_r = false;
    bool musician_l = false, musician_m = false, musician_r = false;
    bool merch_table = false, merch_sign_l = false;
    bool sound_table = false, sound_sign_1 = false;

    /// Lit in this attempt; set by the highlight, cleared by reset_hitreaction.
    bool has_been_hit_before = false;
    rt::Ref<rt::SceneObject> hitting_object;  // the main ball

    void on_start() override;
    void on_collision(const rt::Collision& collision) override;

    /// Back to unlit and not yet hit; called by the level controller's reset.
    void reset_hitreaction();
    /// Empties the controller's hit label; scheduled 0.5 s after the target wrote it.
    void reset_text_to_empty();
    /// Counts the first hit, then pulses the target for 0.1 s and lights its arrow.
    rt::Sequence highlight();

private:
    rt::Ref<rt::RigidBody> _rigidbody;  // the main ball's, whatever ball made the hit
    rt::Ref<Gameplay_Level_1> _gameplay_level_1;
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<VFX_Manager> _vfxmanager;
    rt::Wait wfs;
    rt::Vec3 _original_gmeobject_scale{1.0f, 1.0f, 1.0f};
    static constexpr rt::Vec3 _new_gmeobject_scale{1.05f, 1.05f, 1.05f};
    static constexpr const char* _ball = "ball";
    static constexpr const char* _multi_ball = "multi_ball";
};
