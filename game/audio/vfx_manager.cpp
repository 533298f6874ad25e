/*
 * Places the shared explosion and the drum source at a hit, then plays the drum; an empty
 * reference skips its own part.
 */
#include "game/audio/vfx_manager.h"

#include "runtime/scene/type_registry.h"

void VFX_Manager::launch_explosion_1(const rt::SceneObject& _transform) {
    const rt::Vec3 at = _transform.world_position();
    if (explosion_1) explosion_1->set_world_position(at);
    if (!_audiomanager) return;
    // The whole object carrying the source moves, and before the play call, so the sound starts at
    // the hit.
    if (rt::AudioSource* drum = _audiomanager->drums_2.get()) drum->object().set_world_position(at);
    _audiomanager->play_drums_2();
}

namespace {
const rt::Registration<VFX_Manager> registration("VFX_Manager", [](auto& t) {
    t.field("explosion_1", &VFX_Manager::explosion_1);
    t.field("_audiomanager", &VFX_Manager::_audiomanager);
});
}  // namespace
