// The strike: pointing the controller at the main ball and pressing pushes the ball away from
// where the player's head was when the level started.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/interactive_item.h"

class Controller_Button_Pressed;
class Hit_LiteUpAndFadeDown;
class Launch_Object_Projectile;
class Level_Timer;
class MM_AudioManager;
class VFX_Manager;

/// On the scene object tagged "ball".
class Ball_Hit : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the ball's pointer events
    rt::Ref<rt::SceneObject> start_bumper_1;         // present until the first strike of an attempt
    rt::Ref<rt::SceneObject> start_bumper_2;
    rt::Ref<Controller_Button_Pressed> _controllerbuttonpressed;  // the pointer-line colours
    rt::Ref<Level_Timer> _leveltimer;                             // may be absent; its prompt goes on the first strike

    /// The ball has been struck in this attempt; read by the level timer.
    bool is_ball_hit = false;

    // Found on start.
    rt::Ref<Hit_LiteUpAndFadeDown> m_hit_liteupandfadedown;  // empty when the ball carries none
    rt::Ref<Launch_Object_Projectile> m_LaunchObjectProjectile;

    void on_start() override;
    /// Subscribes the three handlers to the ball's item; on_disable takes them off again, so
    /// each stays subscribed once however often the ball is enabled.
    void on_enable() override;
    void on_disable() override;

    /// Back to waiting for the first strike: the start bumpers return. Called by the level reset.
    void reset_ball_hit();

    void HandleOver();
    void HandleOut();
    /// The strike. Every down event strikes: there is no cool-down and no test of the ball's place.
    void HandleDown();

private:
    rt::Ref<VFX_Manager> _vfxmanager;
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<rt::RigidBody> _rigidbody;
};
