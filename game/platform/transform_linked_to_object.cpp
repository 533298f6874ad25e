/*
 * Finds one object by tag at creation, then copies its world pose each frame when it differs.
 */
#include "game/platform/transform_linked_to_object.h"

#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

// The search runs only here, so a camera that appears later is not picked up.
void Transform_Linked_To_Object::on_create() { transform_to_inherit_from = rt::find_with_tag("MainCamera"); }

void Transform_Linked_To_Object::on_frame() {
    const rt::SceneObject* from = transform_to_inherit_from.get();
    // With no camera, the object keeps its last pose.
    if (!from) return;
    const rt::Vec3 position = from->world_position();
    const rt::Quat rotation = from->world_rotation();
    // Writing an unchanged pose would still mark this object and its children as moved.
    if (object().world_position() != position) object().set_world_position(position);
    if (object().world_rotation() != rotation) object().set_world_rotation(rotation);
}

namespace {
const rt::Registration<Transform_Linked_To_Object> registration("Transform_Linked_To_Object");
}
