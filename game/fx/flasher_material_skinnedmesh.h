// Blinks its skinned mesh renderer's own (per-object) material between material_1 and
// material_2, flash_time seconds each, restarting at every enable: this mesh blinks alone, not
// every mesh sharing its look.
#pragma once

#include "game/fx/material_flasher.h"

class Flasher_Material_Skinnedmesh : public MaterialFlasher {
public:
    Flasher_Material_Skinnedmesh() : MaterialFlasher(Slot::own) {}

    /// Takes its skinned mesh renderer and flash_time as they are now and starts a fresh cycle.
    void on_enable() override;
};
