/*
 * Supplies the looks, effects and ball test that drop targets build their collision handling on.
 * take_renderer_and_managers has to run first, since show_unlit puts back the material stored
 * there and the effects need the managers.
 */
#include "game/stage/drop_target_looks.h"

#include "game/audio/mm_audio_manager.h"
#include "game/audio/vfx_manager.h"
#include "game/fx/looks.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"

void DropTargetLooks::take_renderer_and_managers() {
    _vfxmanager = rt::find_on_tagged<VFX_Manager>("vfxmanager");
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    _meshrenderer = object().get<rt::MeshRenderer>();
    // Must be read while the target is unlit; after show_lit, the lit material would be kept as
    // the original.
    _original_material = _meshrenderer ? _meshrenderer->shared_material() : nullptr;
}

void DropTargetLooks::show_unlit() {
    looks::show(arrow_unlit, true);
    looks::show(arrow_lit, false);
    looks::show_shared(_meshrenderer.get(), _original_material);
    _shows_lit = false;
}

void DropTargetLooks::show_lit() {
    looks::show_shared(_meshrenderer.get(), lit_material);
    looks::show(arrow_unlit, false);
    looks::show(arrow_lit, true);
    _shows_lit = true;
}

bool DropTargetLooks::by_a_ball(const rt::Collision& collision) {
    const rt::SceneObject& other = collision.object();
    return other.compare_tag("ball") || other.compare_tag("multi_ball");
}

void DropTargetLooks::add_drums_time() {
    if (_audiomanager) _audiomanager->drums_time_add();
}

// Plays on every call, as does first_hit_bell; keeping them to the first hit is up to the caller.
void DropTargetLooks::first_hit_explosion() {
    if (_vfxmanager) _vfxmanager->launch_explosion_1(object());
}

void DropTargetLooks::first_hit_bell() {
    if (_audiomanager) _audiomanager->play_bell_2_sound();
}
