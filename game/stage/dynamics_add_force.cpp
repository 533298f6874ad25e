/*
 * Each stay callback adds an acceleration along the volume's current up axis, so heavy and light
 * bodies gain speed alike; a collider without a body is skipped.
 */
#include "game/stage/dynamics_add_force.h"

#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

void Dynamics_Add_Force::on_trigger_stay(rt::Collider& other) {
    rt::RigidBody* body = other.attached_body();
    if (!body) return;
    body->add_force(object().up() * amount_force, rt::ForceMode::acceleration);
}

namespace {
const rt::Registration<Dynamics_Add_Force> registration("Dynamics_Add_Force",
                                                        [](auto& t) { t.field("amount_force", &Dynamics_Add_Force::amount_force); });
}
