// The strike on an extra multiball ball: pointing the controller at it and pressing pushes it
// away from where the player's head was when the ball first came into play, as the main ball.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/interactive_item.h"

class Controller_Button_Pressed;
class MM_AudioManager;

/// On each extra ball (tag "multi_ball").
class Multiball_Hit : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;                  // the ball's pointer events
    rt::Ref<Controller_Button_Pressed> _controller_button_pressed;  // the pointer line's colours

    /// Taken on start: the head camera's position, which every strike pushes away from.
    rt::Vec3 hitting_object;
    rt::Vec3 multforce{1500.0f, 1500.0f, 1500.0f};  // per-axis strength of a strike
    /// The three handlers are subscribed; keeps an enable after an enable from subscribing twice.
    bool method_has_been_added_and_still_exists = false;

    void on_start() override;
    void on_enable() override;
    void on_disable() override;

    /// The strike force, added to the ball's motion.
    void hit_rigidbody_now();

    void HandleDown();
    void HandleOver();
    void HandleOut();

private:
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<rt::RigidBody> _rigidbody;
};
