#include "game/fx/flasher_material.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

namespace {
void show(rt::Renderer* renderer, const rt::MaterialRef& material) {
    if (renderer && material) renderer->set_shared_material(material);
}
}  // namespace

void Flasher_Material::on_enable() {
    _renderer = object().get<rt::Renderer>();
    _wfs = rt::Wait{flash_time};
}

void Flasher_Material::arrow_lite_up() {
    stop_all_sequences();
    // The target may call before this object was ever enabled.
    if (!_renderer) _renderer = object().get<rt::Renderer>();
    show(_renderer.get(), material_2);
}

void Flasher_Material::arrow_reset_setup() {
    stop_all_sequences();
    setup_first_material();
}

void Flasher_Material::setup_first_material() {
    if (!_renderer) _renderer = object().get<rt::Renderer>();
    show(_renderer.get(), material_1);
}

rt::Sequence Flasher_Material::start_flasher() {
    for (;;) {
        show(_renderer.get(), material_1);
        co_await _wfs;
        show(_renderer.get(), material_2);
        co_await _wfs;
    }
}

namespace {
const rt::Registration<Flasher_Material> registration("Flasher_Material", [](auto& t) {
    t.field("material_1", &Flasher_Material::material_1);
    t.field("material_2", &Flasher_Material::material_2);
    t.field("flash_time", &Flasher_Material::flash_time);
    t.operation("arrow_lite_up", &Flasher_Material::arrow_lite_up);
    t.operation("arrow_reset_setup", &Flasher_Material::arrow_reset_setup);
});
}  // namespace
