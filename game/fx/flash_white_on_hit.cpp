/*
 * Start looks up the renderer, its material and the audio manager; each collision with an object
 * tagged "ball" then runs its own flash sequence over them.
 */
#include "game/fx/flash_white_on_hit.h"

#include "game/fx/looks.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

void FlashWhiteOnHit::on_start() {
    if (object_to_liteup) _meshrenderer = object_to_liteup->get<rt::MeshRenderer>();
    // Saved once here: saved inside flash(), it could be the hit_material of a flash still
    // running, and that would then be restored for good.
    if (_meshrenderer) _material_before = _meshrenderer->shared_material();
    _wfs = rt::Wait{0.1f};
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
}

void FlashWhiteOnHit::on_collision(const rt::Collision& collision) {
    if (!collision.object().compare_tag("ball")) return;
    start_sequence(flash());
}

rt::Sequence FlashWhiteOnHit::flash() {
    if (_audiomanager) _audiomanager->play_drums_2();
    looks::show_shared(_meshrenderer.get(), hit_material);
    // Overlapping flashes each wait on their own, and the last to end restores the same start
    // material.
    co_await _wfs;
    // Exactly what it had at start, even none.
    if (_meshrenderer) _meshrenderer->set_shared_material(_material_before);
}

namespace {
const rt::Registration<FlashWhiteOnHit> registration("FlashWhiteOnHit", [](auto& t) {
    t.field("hit_material", &FlashWhiteOnHit::hit_material);
    t.field("object_to_liteup", &FlashWhiteOnHit::object_to_liteup);
});
}  // namespace
