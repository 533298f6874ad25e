/*
 * Puts one material on a whole list of renderers, the lit one on enable and the unlit one on
 * disable. Empty entries in the list are skipped.
 */
#include "game/ui/change_color_activate.h"

#include "runtime/scene/type_registry.h"

void Change_Color_Activate::on_enable() {
    if (!lit_material) return;  // an empty slot would hide the renderers rather than unlight them
    for (const rt::Ref<rt::Renderer>& r : renderers_to_change)
        if (r) r->set_material(lit_material);
}

void Change_Color_Activate::on_disable() {
    // With this slot empty, the renderers keep the material they have, so a lit plate stays lit
    // after the disable.
    if (!unlit_material) return;
    for (const rt::Ref<rt::Renderer>& r : renderers_to_change)
        if (r) r->set_material(unlit_material);
}

namespace {
const rt::Registration<Change_Color_Activate> registration("Change_Color_Activate", [](auto& t) {
    t.field("renderers_to_change", &Change_Color_Activate::renderers_to_change);
    t.field("lit_material", &Change_Color_Activate::lit_material);
    t.field("unlit_material", &Change_Color_Activate::unlit_material);
});
}
