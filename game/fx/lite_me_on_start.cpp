#include "game/fx/lite_me_on_start.h"

#include <memory>

#include "runtime/scene/type_registry.h"

namespace {
// Shows a copy of `look` as the renderer's own material, reusing the copy it already owns, so
// that a change of look does not allocate once the renderer has its copy.
void show_own(rt::Renderer& renderer, const rt::Material& look) {
    if (rt::Material* own = renderer.material()) {
        if (own != &look) *own = look;
    } else {
        renderer.set_material(std::make_shared<rt::Material>(look));
    }
}
}  // namespace

void LiteMe_OnStart::on_enable() {
    if (object_to_liteup_mesh && material_to_switch_to) show_own(*object_to_liteup_mesh, *material_to_switch_to);
}

void LiteMe_OnStart::on_disable() {
    if (object_to_liteup_mesh && default_material) show_own(*object_to_liteup_mesh, *default_material);
}

namespace {
const rt::Registration<LiteMe_OnStart> registration("LiteMe_OnStart", [](auto& t) {
    t.field("object_to_liteup_mesh", &LiteMe_OnStart::object_to_liteup_mesh);
    t.field("material_to_switch_to", &LiteMe_OnStart::material_to_switch_to);
    t.field("default_material", &LiteMe_OnStart::default_material);
});
}  // namespace
