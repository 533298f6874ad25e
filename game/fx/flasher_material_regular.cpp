/*
 * Start takes the renderer and the wait, then begins the inherited cycle; later enables only begin
 * it again.
 */
#include "game/fx/flasher_material_regular.h"

void Flasher_Material_Regular::on_start() {
    take_renderer_and_time<rt::MeshRenderer>();
    start_sequence(start_flasher());
    _is_ready = true;
}

void Flasher_Material_Regular::on_enable() {
    if (_is_ready) start_sequence(start_flasher());
}

namespace {
const auto registration = MaterialFlasher::registration<Flasher_Material_Regular>("Flasher_Material_Regular");
}  // namespace
