/*
 * Darkens the emission of its renderer's first material and brightens it again from a sequence
 * after the wait.
 */
#include "game/ui/video_player_material_black_emisison.h"

#include "runtime/object/scene_object.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"

void Video_Player_MaterialBlackEmisison::on_start() {
    wfs = rt::Wait{3};
    rt::Renderer* renderer = object().get<rt::Renderer>();
    // Calling material() first matters: it makes the private copy that materials[0] then holds, so
    // the colour changes do not reach other users of the material.
    if (!renderer || !renderer->material()) return;
    video_material = renderer->materials[0];  // the copy material() made, kept alive here
    start_sequence(EmitBlackToWhite());
}

rt::Sequence Video_Player_MaterialBlackEmisison::EmitBlackToWhite() {
    video_material->set_color("_EmissionColor", rt::Color::black());
    co_await wfs;
    video_material->set_color("_EmissionColor", rt::Color::white());
}

namespace {
const rt::Registration<Video_Player_MaterialBlackEmisison> registration("Video_Player_MaterialBlackEmisison",
                                                                        [](auto&) {});
}
