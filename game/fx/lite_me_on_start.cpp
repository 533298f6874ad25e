/*
 * Swaps the look of one renderer on enable and on disable through looks::show_own, so other
 * renderers with the same material are untouched; with the renderer or the wanted material unset,
 * the swap is skipped.
 */
#include "game/fx/lite_me_on_start.h"

#include "game/fx/looks.h"
#include "runtime/scene/type_registry.h"

void LiteMe_OnStart::on_enable() {
    looks::show_own(object_to_liteup_mesh.get(), material_to_switch_to);
}

void LiteMe_OnStart::on_disable() {
    looks::show_own(object_to_liteup_mesh.get(), default_material);
}

namespace {
const rt::Registration<LiteMe_OnStart> registration("LiteMe_OnStart", [](auto& t) {
    t.field("object_to_liteup_mesh", &LiteMe_OnStart::object_to_liteup_mesh);
    t.field("material_to_switch_to", &LiteMe_OnStart::material_to_switch_to);
    t.field("default_material", &LiteMe_OnStart::default_material);
});
}  // namespace
