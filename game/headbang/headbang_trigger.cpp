/*
 * Keeps the rig at the followed node's position and turns entries of the tagged collider into hits
 * on the counter.
 */
#include "game/headbang/headbang_trigger.h"

#include "game/headbang/head_bang.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

void Headbang_Trigger::on_start() {
    const rt::SceneObject* mount = rt::find_with_tag("collide_headmount");
    _object_to_follow = mount ? mount->parent() : nullptr;
}

void Headbang_Trigger::on_frame() {
    rt::SceneObject* rig = object().parent();
    const rt::SceneObject* followed = _object_to_follow.get();
    // Covers a missing head mount, a mount without a parent and a trigger without a rig: nothing
    // is moved.
    if (!rig || !followed) return;
    const rt::Vec3 head = followed->world_position();
    // Written only on a change, so a still head causes no write to the rig.
    if (rig->world_position() != head) rig->set_world_position(head);
}

void Headbang_Trigger::on_trigger_enter(rt::Collider& other) {
    if (!other.object().compare_tag("collide_headmount") || !_headbang) return;
    _headbang->headbang_hit();
}

namespace {
const rt::Registration<Headbang_Trigger> registration("Headbang_Trigger",
                                                      [](auto& t) { t.field("_headbang", &Headbang_Trigger::_headbang); });
}
