/*
 * Runs once on start and either deactivates the object or copies the camera centre's depth onto
 * it.
 */
#include "game/platform/visor_local_avatar_tether_setup.h"

#include "game/platform/headset_groups.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void Visor_LocalAvatar_TetherSetup::on_start() {
    if (!headset_groups::tethered_or_unknown(rt::vr().headset_type())) {
        object().set_active(false);
        return;
    }
    if (!camera_center) return;
    const rt::Vec3 own = object().world_position();
    // Only z changes: an object at (1, 2, 5) with the centre at z 3 ends at (1, 2, 3).
    object().set_world_position({own.x, own.y, camera_center->world_position().z});
}

namespace {
const rt::Registration<Visor_LocalAvatar_TetherSetup> registration("Visor_LocalAvatar_TetherSetup", [](auto& t) {
    t.field("camera_center", &Visor_LocalAvatar_TetherSetup::camera_center);
});
}
