/*
 * Both operations stop this behaviour's sequences, make sure there is a renderer and put up one
 * steady look through the base class.
 */
#include "game/fx/flasher_material.h"

void Flasher_Material::on_enable() { take_renderer_and_time<rt::Renderer>(); }

void Flasher_Material::arrow_lite_up() {
    // Stopped first, so that no running cycle can replace the look set below.
    stop_all_sequences();
    // The target may call before this object was ever enabled.
    if (!_renderer) _renderer = object().get<rt::Renderer>();
    show_look(2);
}

void Flasher_Material::arrow_reset_setup() {
    stop_all_sequences();
    setup_first_material();
}

void Flasher_Material::setup_first_material() {
    // A reset, too, may come before the first enable.
    if (!_renderer) _renderer = object().get<rt::Renderer>();
    show_look(1);
}

namespace {
const auto registration = MaterialFlasher::registration<Flasher_Material>("Flasher_Material", [](auto& t) {
    t.operation("arrow_lite_up", &Flasher_Material::arrow_lite_up);
    t.operation("arrow_reset_setup", &Flasher_Material::arrow_reset_setup);
});
}  // namespace
