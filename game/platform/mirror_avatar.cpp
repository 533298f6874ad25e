/*
 * Copies a mirrored rotation from a target onto its own object.
 */
#include "game/platform/mirror_avatar.h"

#include "runtime/scene/type_registry.h"

void MirrorAvatar::on_frame() {
    if (!target) return;
    const rt::Quat q = target->local_rotation();
    // A quarter turn about y, (0, 0.707, 0, 0.707), becomes (0, 0.707, 0, -0.707), a quarter turn
    // the other way; turns about z stay as they are.
    const rt::Quat mirrored{q.x, q.y, -q.z, -q.w};
    if (object().local_rotation() != mirrored) object().set_local_rotation(mirrored);
}

namespace {
const rt::Registration<MirrorAvatar> registration("MirrorAvatar",
                                                  [](auto& t) { t.field("target", &MirrorAvatar::target); });
}
