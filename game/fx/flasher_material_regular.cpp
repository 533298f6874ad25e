#include "game/fx/flasher_material_regular.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void Flasher_Material_Regular::on_start() {
    _mesh_renderer = object().get<rt::MeshRenderer>();
    _wfs = rt::Wait{flash_time};
    start_sequence(start_flasher());
    _is_ready = true;
}

void Flasher_Material_Regular::on_enable() {
    if (_is_ready) start_sequence(start_flasher());
}

void Flasher_Material_Regular::on_disable() { stop_all_sequences(); }

rt::Sequence Flasher_Material_Regular::start_flasher() {
    for (;;) {
        if (_mesh_renderer && material_1) _mesh_renderer->set_shared_material(material_1);
        co_await _wfs;
        if (_mesh_renderer && material_2) _mesh_renderer->set_shared_material(material_2);
        co_await _wfs;
    }
}

namespace {
const rt::Registration<Flasher_Material_Regular> registration("Flasher_Material_Regular", [](auto& t) {
    t.field("material_1", &Flasher_Material_Regular::material_1);
    t.field("material_2", &Flasher_Material_Regular::material_2);
    t.field("flash_time", &Flasher_Material_Regular::flash_time);
});
}  // namespace
