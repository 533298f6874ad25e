/*
 * Maps a phase of the cycle to one of two materials and puts it in the slot chosen at
 * construction.
 */
#include "game/fx/material_flasher.h"

#include "game/fx/flasher_cycle.h"
#include "game/fx/looks.h"

void MaterialFlasher::on_disable() { stop_all_sequences(); }

void MaterialFlasher::show_look(int look) {
    // Any number but 1 means look 2.
    const rt::MaterialRef& material = look == 1 ? material_1 : material_2;
    if (slot_ == Slot::shared) looks::show_shared(_renderer.get(), material);
    else looks::show_own(_renderer.get(), material);
}

rt::Sequence MaterialFlasher::start_flasher() {
    return flasher_cycle(*this, [this](int phase) {
        show_look(phase);
        return _wfs;
    });
}
