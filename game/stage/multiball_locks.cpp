/*
 * Passes the main ball's entry into three table triggers on to the object tagged "multiball". The
 * two locks report themselves as made and then hide their housing, and the third trigger asks for
 * the extra balls to be released. Each component looks up its Multiball once and keeps no other
 * state.
 */
#include "game/stage/multiball_locks.h"

#include "game/stage/multiball.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

namespace {

// Only the main ball makes locks and releases balls; the extra balls ("multi_ball") do not.
bool is_main_ball(const rt::Collider& other) { return other.object().compare_tag("ball"); }

void hide_housing(rt::SceneObject& lock) {
    // The trigger sits under this parent, so it goes inactive too and cannot be entered again
    // until the housing is shown. A lock without a parent stays as it is.
    if (rt::SceneObject* housing = lock.parent()) housing->set_active(false);
}

}  // namespace

void Multiball_Lock_1::on_create() { _multiball = rt::find_on_tagged<Multiball>("multiball"); }

void Multiball_Lock_1::on_trigger_enter(rt::Collider& other) {
    if (!is_main_ball(other)) return;
    if (_multiball) _multiball->multiball_lock_1_activate();
    hide_housing(object());
}

void Multiball_Lock_2::on_create() { _multiball = rt::find_on_tagged<Multiball>("multiball"); }

void Multiball_Lock_2::on_trigger_enter(rt::Collider& other) {
    if (!is_main_ball(other)) return;
    if (Multiball* multiball = _multiball.get()) {
        // Must come before the activation below: if lock 1 is already made, that call starts
        // multiball, and the holder has to be there when the extra balls appear.
        if (multiball->multiball_balls_colliderobject) multiball->multiball_balls_colliderobject->set_active(true);
        multiball->multiball_lock_2_activate();
    }
    hide_housing(object());
}

void Multiball_Collider::on_start() { _multiball = rt::find_on_tagged<Multiball>("multiball"); }

void Multiball_Collider::on_trigger_enter(rt::Collider& other) {
    if (is_main_ball(other) && _multiball) _multiball->multiball_ball_colliderobject_hit();
}

namespace {
const rt::Registration<Multiball_Lock_1> lock_1("Multiball_Lock_1");
const rt::Registration<Multiball_Lock_2> lock_2("Multiball_Lock_2");
const rt::Registration<Multiball_Collider> collider("Multiball_Collider");
}  // namespace
