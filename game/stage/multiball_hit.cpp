/*
 * Turns pointer events on an extra ball into a physical push. Enabling the component subscribes
 * three handlers to the ball's interactive item and disabling takes them off again. A press pushes
 * the ball away from the stored head position, plays a hit sound and tells the pointer object,
 * while over and out are only passed on to that object. The head position, rigid body and audio
 * manager are looked up once on start, and each strike works with what was found then.
 */
#include "game/stage/multiball_hit.h"

#include "game/audio/mm_audio_manager.h"
#include "game/platform/headset_groups.h"
#include "game/stage/controller_button_pressed.h"
#include "runtime/audio/audio.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void Multiball_Hit::on_start() {
    _rigidbody = object().get<rt::RigidBody>();
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    // Read once, so strikes keep pushing away from this point even when the player's head moves
    // later. With no camera found, hitting_object keeps the value it had.
    if (rt::SceneObject* head = rt::find_with_tag("MainCamera")) hitting_object = head->world_position();
    multforce = {1500.0f, 1500.0f, 1500.0f};
    // The same mass as the main ball's for the headset, so both fly alike from a strike.
    if (_rigidbody) _rigidbody->set_mass(headset_groups::tethered_or_unknown(rt::vr().headset_type()) ? 0.7f : 1.0f);
}

void Multiball_Hit::on_enable() {
    // Without an item the flag stays false, so a later enable tries again once one is set.
    if (method_has_been_added_and_still_exists || !m_InteractiveItem) return;
    m_InteractiveItem->down.subscribe(*this, &Multiball_Hit::HandleDown);
    m_InteractiveItem->over.subscribe(*this, &Multiball_Hit::HandleOver);
    m_InteractiveItem->out.subscribe(*this, &Multiball_Hit::HandleOut);
    method_has_been_added_and_still_exists = true;
}

void Multiball_Hit::on_disable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.unsubscribe(*this, &Multiball_Hit::HandleDown);
        m_InteractiveItem->over.unsubscribe(*this, &Multiball_Hit::HandleOver);
        m_InteractiveItem->out.unsubscribe(*this, &Multiball_Hit::HandleOut);
    }
    // Cleared even when the item is gone; otherwise the next enable would return early and leave
    // the ball deaf to the pointer.
    method_has_been_added_and_still_exists = false;
}

void Multiball_Hit::hit_rigidbody_now() {
    // Normalizing drops the distance, so near and far balls get the same force. With the head at
    // (0, 1, 0) and the ball at (0, 1, 2), the direction is (0, 0, 1) and the force (0, 0, 1500).
    const rt::Vec3 direction = rt::normalize(object().world_position() - hitting_object);
    if (_rigidbody) _rigidbody->add_force(rt::scale(direction, multforce), rt::ForceMode::force);
}

void Multiball_Hit::HandleDown() {
    // The push comes first and depends on neither the audio manager nor the pointer object, both
    // of which may be absent.
    hit_rigidbody_now();
    if (_audiomanager && _audiomanager->pinball_hit_1)
        rt::audio().play_clip_at_point(_audiomanager->pinball_hit_1->clip, object().world_position(), 0.1f);
    if (_controller_button_pressed) _controller_button_pressed->controller_button_pressed_now();
}

void Multiball_Hit::HandleOver() {
    if (_controller_button_pressed) _controller_button_pressed->controller_is_over_ball();
}

void Multiball_Hit::HandleOut() {
    if (_controller_button_pressed) _controller_button_pressed->controller_is_out_ball();
}

namespace {
const rt::Registration<Multiball_Hit> registration("Multiball_Hit", [](auto& t) {
    t.field("m_InteractiveItem", &Multiball_Hit::m_InteractiveItem);
    t.field("_controller_button_pressed", &Multiball_Hit::_controller_button_pressed);
    t.operation("hit_rigidbody_now", &Multiball_Hit::hit_rigidbody_now);
    t.operation("HandleDown", &Multiball_Hit::HandleDown);
    t.operation("HandleOver", &Multiball_Hit::HandleOver);
    t.operation("HandleOut", &Multiball_Hit::HandleOut);
});
}  // namespace
