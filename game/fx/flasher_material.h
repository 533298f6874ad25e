// The arrow of a stage target: shows material_1 while the target waits to be hit and
// material_2 once it is hit. Until the first reset it shows the material the scene gave it.
#pragma once

#include "game/fx/material_flasher.h"

/// The arrow's looks are shared materials. It carries its sisters' blink cycle but starts it
/// nowhere, so an arrow shows a steady look.
class Flasher_Material : public MaterialFlasher {
public:
    Flasher_Material() : MaterialFlasher(Slot::shared) {}

    /// Finds the renderer on its own object and builds the wait; starts no cycle.
    void on_enable() override;

    /// The target was hit: any blinking stops and the renderer shows material_2.
    void arrow_lite_up();
    /// The target was reset: any blinking stops and the renderer shows material_1.
    void arrow_reset_setup();

private:
    void setup_first_material();
};
