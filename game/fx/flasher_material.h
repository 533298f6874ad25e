// The arrow of a stage target: shows material_1 while the target waits to be hit and
// material_2 once it is hit. Until the first reset it shows the material the scene gave it.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

class Flasher_Material : public rt::Behaviour {
public:
    rt::MaterialRef material_1;  // unlit look
    rt::MaterialRef material_2;  // lit look
    float flash_time = 0;        // phase length of the blink cycle

    /// Finds the renderer on its own object and builds the wait; starts no cycle.
    void on_enable() override;

    /// The target was hit: any blinking stops and the renderer shows material_2.
    void arrow_lite_up();
    /// The target was reset: any blinking stops and the renderer shows material_1.
    void arrow_reset_setup();

private:
    void setup_first_material();
    // The alternating cycle of its sister flashers; kept for scenes that want the arrow to
    // blink, but nothing in the game starts it.
    rt::Sequence start_flasher();

    rt::Ref<rt::Renderer> _renderer;
    rt::Wait _wfs;
};
