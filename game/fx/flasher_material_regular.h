// Blinks its mesh renderer's shared material between material_1 and material_2, flash_time
// seconds each, from start on and again at every later enable.
#pragma once

#include "game/fx/material_flasher.h"

class Flasher_Material_Regular : public MaterialFlasher {
public:
    Flasher_Material_Regular() : MaterialFlasher(Slot::shared) {}

    /// Takes its mesh renderer and flash_time (once, here) and starts the cycle.
    void on_start() override;
    /// Restarts the cycle in phase 1, except at the first enable, which comes before start.
    void on_enable() override;

private:
    bool _is_ready = false;  // start has run
};
