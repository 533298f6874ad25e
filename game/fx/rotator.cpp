#include "game/fx/rotator.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void Rotator::on_frame() {
    rt::SceneObject& o = object();
    // About its own axes: the turn goes after the current rotation.
    o.set_local_rotation(o.local_rotation() * rt::from_euler_degrees(rotate_amount * speed_multiplier));
}

namespace {
const rt::Registration<Rotator> registration("Rotator", [](auto& t) {
    t.field("rotate_amount", &Rotator::rotate_amount);
    t.field("speed_multiplier", &Rotator::speed_multiplier);
});
}  // namespace
