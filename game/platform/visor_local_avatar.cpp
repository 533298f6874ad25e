/*
 * Applies the scene's visibility setting once, on start, and does not try again if the conditions
 * are met later.
 */
#include "game/platform/visor_local_avatar.h"

#include "game/core/score_mgr.h"
#include "game/platform/visor_avatar_player1.h"
#include "runtime/object/scene_object.h"
#include "runtime/platform/platform.h"
#include "runtime/scene/type_registry.h"

void Visor_LocalAvatar::on_start() {
    const Visor_Avatar_Player1* owner = Visor_Avatar_Player1::instance.get();
    if (!Score_Mgr::is_visor_avatar_initialized || !rt::platform().initialized() || !owner) return;
    // The owner can exist without a first avatar, so the reference is tested before its object is
    // used.
    if (owner->avatar_1) owner->avatar_1->object().set_active(is_avatar_visible);
}

namespace {
const rt::Registration<Visor_LocalAvatar> registration("Visor_LocalAvatar", [](auto& t) {
    t.field("is_avatar_visible", &Visor_LocalAvatar::is_avatar_visible);
});
}
