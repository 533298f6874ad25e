// A fan of the fan mission: the first ball to strike it in an attempt earns 5 s on the level
// timer, shown as "+5" on its bonus-time display; then it lets balls through until the reset.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"

class FreeTime;
class MM_AudioManager;
class VFX_Manager;

class Mission_Fans_FanHit : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> unhit;          // its look before it is hit
    rt::Ref<rt::SceneObject> feedback_text;  // its bonus-time display, with a FreeTime
    rt::Ref<rt::SceneObject> vfx;            // shown for 1 s after a hit
    bool first_init = true;                  // the references have not been looked up yet

    /// The first enable finds the references and shows the fan ready.
    void on_enable() override;
    /// A ball's hit: +5 s, shown; the fan's collider goes until the reset. A second ball in the
    /// same physics step finds the fan already hit and earns nothing.
    void on_collision(const rt::Collision& collision) override;

    /// Ready again: unhit look, no effect, collider back; a bonus display still blinking ends its
    /// blink now (free_time cleared), so that it cannot clear a bonus banked after the reset.
    /// Called by the level reset.
    void mission_fans_reset();
    /// Not hit in this attempt: a ball striking it now earns the bonus.
    bool ready() const { return !_capsulecollider || _capsulecollider->enabled(); }

private:
    rt::Sequence run_vfx();

    rt::Ref<rt::CapsuleCollider> _capsulecollider;
    rt::Ref<VFX_Manager> _vfxmanager;
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<FreeTime> _freetime;
    const rt::Wait _wfs{1.0f};
};
