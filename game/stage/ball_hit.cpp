/*
 * Turns pointer events on the ball into strikes and their effects. While enabled, it listens to
 * the item's down, over and out events: over and out only pass on to the pointer line, while down
 * pushes the ball and plays the light, explosion and sound. is_ball_hit tells the first strike of
 * an attempt from later ones, and reset_ball_hit arms it again. The collaborators are tested
 * before use, so a missing one drops its own effect and leaves the rest working.
 */
#include "game/stage/ball_hit.h"

#include "game/audio/mm_audio_manager.h"
#include "game/audio/vfx_manager.h"
#include "game/fx/hit_lite_up_and_fade_down.h"
#include "game/platform/headset_groups.h"
#include "game/stage/controller_button_pressed.h"
#include "game/stage/launch_object_projectile.h"
#include "game/stage/level_timer.h"
#include "runtime/audio/audio.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

namespace {

// A missing tag gives an empty reference, so callers have a single result to test.
template <class T>
rt::Ref<T> behaviour_tagged(const char* tag) {
    rt::SceneObject* o = rt::find_with_tag(tag);
    return o ? rt::Ref<T>(o->get<T>()) : rt::Ref<T>();
}

}  // namespace

void Ball_Hit::on_start() {
    m_LaunchObjectProjectile = object().get<Launch_Object_Projectile>();
    m_hit_liteupandfadedown = object().get<Hit_LiteUpAndFadeDown>();
    _rigidbody = object().get<rt::RigidBody>();
    _vfxmanager = behaviour_tagged<VFX_Manager>("vfxmanager");
    _audiomanager = behaviour_tagged<MM_AudioManager>("audiomanager");
    // The tethered group gets a lighter ball, so the same strike sends it faster.
    if (_rigidbody) _rigidbody->set_mass(headset_groups::tethered_or_unknown(rt::vr().headset_type()) ? 0.7f : 1.0f);
}

void Ball_Hit::on_enable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.subscribe(*this, &Ball_Hit::HandleDown);
    m_InteractiveItem->over.subscribe(*this, &Ball_Hit::HandleOver);
    m_InteractiveItem->out.subscribe(*this, &Ball_Hit::HandleOut);
}

// Must name the same event and handler pairs as on_enable; a pair left out here would remain
// subscribed while the ball is disabled.
void Ball_Hit::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &Ball_Hit::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &Ball_Hit::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &Ball_Hit::HandleOut);
}

// Restores the flag and the bumpers only; the prompt that the first strike hid is not shown again
// here.
void Ball_Hit::reset_ball_hit() {
    is_ball_hit = false;
    if (start_bumper_1) start_bumper_1->set_active(true);
    if (start_bumper_2) start_bumper_2->set_active(true);
}

void Ball_Hit::HandleOver() {
    if (_controllerbuttonpressed) _controllerbuttonpressed->controller_is_over_ball();
}

void Ball_Hit::HandleOut() {
    if (_controllerbuttonpressed) _controllerbuttonpressed->controller_is_out_ball();
}

void Ball_Hit::HandleDown() {
    if (_controllerbuttonpressed) _controllerbuttonpressed->controller_button_pressed_now();
    if (m_LaunchObjectProjectile) m_LaunchObjectProjectile->hit_rigidbody_now();
    // The other behaviour supplies the sequence, but it is started on this one.
    if (m_hit_liteupandfadedown) start_sequence(m_hit_liteupandfadedown->adjust_emission());
    if (_vfxmanager) _vfxmanager->launch_explosion_1(object());
    // Only the clip is borrowed from the audio manager; it plays at the ball's position.
    if (_audiomanager && _audiomanager->pinball_hit_1)
        rt::audio().play_clip_at_point(_audiomanager->pinball_hit_1->clip, object().world_position(), 0.1f);
    if (!is_ball_hit) {
        // The first strike of an attempt opens the play field and takes the prompt down.
        if (start_bumper_1) start_bumper_1->set_active(false);
        if (start_bumper_2) start_bumper_2->set_active(false);
        if (_leveltimer && _leveltimer->hittheball_text) _leveltimer->hittheball_text->set_active(false);
        // From here until reset_ball_hit, further strikes skip this block but still push the ball
        // and play the effects.
        is_ball_hit = true;
    }
}

namespace {
const rt::Registration<Ball_Hit> registration("Ball_Hit", [](auto& t) {
    t.field("m_InteractiveItem", &Ball_Hit::m_InteractiveItem);
    t.field("start_bumper_1", &Ball_Hit::start_bumper_1);
    t.field("start_bumper_2", &Ball_Hit::start_bumper_2);
    t.field("_controllerbuttonpressed", &Ball_Hit::_controllerbuttonpressed);
    t.field("_leveltimer", &Ball_Hit::_leveltimer);
    t.operation("reset_ball_hit", &Ball_Hit::reset_ball_hit);
    t.operation("HandleOver", &Ball_Hit::HandleOver);
    t.operation("HandleOut", &Ball_Hit::HandleOut);
    t.operation("HandleDown", &Ball_Hit::HandleDown);
});
}
