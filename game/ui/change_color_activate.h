// Lights a set of renderers while its object runs and puts out their light when it stops: on a
// menu button's hover effect, the button's plate glows while the effect shows.
#pragma once

#include <vector>

#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

class Change_Color_Activate : public rt::Behaviour {
public:
    std::vector<rt::Ref<rt::Renderer>> renderers_to_change;
    rt::MaterialRef lit_material;    // each renderer's own material while enabled
    rt::MaterialRef unlit_material;  // ... and while disabled

    void on_enable() override;
    void on_disable() override;
};
