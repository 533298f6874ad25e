/*
 * Each enable looks up the renderer and wait again before starting the inherited cycle, which
 * depends on both.
 */
#include "game/fx/flasher_material_skinnedmesh.h"

void Flasher_Material_Skinnedmesh::on_enable() {
    take_renderer_and_time<rt::SkinnedMeshRenderer>();
    start_sequence(start_flasher());
}

namespace {
const auto registration =
    MaterialFlasher::registration<Flasher_Material_Skinnedmesh>("Flasher_Material_Skinnedmesh");
}  // namespace
