#include "game/fx/flasher_material_skinnedmesh.h"

#include <memory>

#include "runtime/object/scene_object.h"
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

void Flasher_Material_Skinnedmesh::on_enable() {
    _renderer = object().get<rt::SkinnedMeshRenderer>();
    _wfs = rt::Wait{flash_time};
    start_sequence(start_flasher());
}

void Flasher_Material_Skinnedmesh::on_disable() { stop_all_sequences(); }

rt::Sequence Flasher_Material_Skinnedmesh::start_flasher() {
    // The renderer's own material: this mesh blinks alone, not every mesh sharing its look.
    for (;;) {
        if (_renderer && material_1) show_own(*_renderer, *material_1);
        co_await _wfs;
        if (_renderer && material_2) show_own(*_renderer, *material_2);
        co_await _wfs;
    }
}

namespace {
const rt::Registration<Flasher_Material_Skinnedmesh> registration("Flasher_Material_Skinnedmesh", [](auto& t) {
    t.field("material_1", &Flasher_Material_Skinnedmesh::material_1);
    t.field("material_2", &Flasher_Material_Skinnedmesh::material_2);
    t.field("flash_time", &Flasher_Material_Skinnedmesh::flash_time);
});
}  // namespace
