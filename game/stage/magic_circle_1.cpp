/*
 * Every frame, shifts the object by translation turned into world axes by its rotation, until a
 * collision with an object tagged "ball" sets is_stopped and hides it. Nothing here clears
 * is_stopped, so the object stays still if activated again.
 */
#include "game/stage/magic_circle_1.h"

#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

void MagicCircle_1::on_frame() {
    if (is_stopped) return;
    // A step per frame, not per second: the speed follows the frame rate.
    rt::SceneObject& o = object();
    o.set_world_position(o.world_position() + o.world_rotation() * translation);
}

void MagicCircle_1::on_collision(const rt::Collision& collision) {
    if (!collision.object().compare_tag("ball")) return;
    is_stopped = true;
    object().set_active(false);
}

namespace {
const rt::Registration<MagicCircle_1> registration("MagicCircle_1",
                                                   [](auto& t) { t.field("translation", &MagicCircle_1::translation); });
}
