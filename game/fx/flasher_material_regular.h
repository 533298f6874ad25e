// Blinks its mesh renderer's shared material between material_1 and material_2, flash_time
// seconds each, from start on and again at every later enable.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

class Flasher_Material_Regular : public rt::Behaviour {
public:
    rt::MaterialRef material_1;
    rt::MaterialRef material_2;
    float flash_time = 0;  // taken once, on start

    void on_start() override;
    /// Restarts the cycle in phase 1, except at the first enable, which comes before start.
    void on_enable() override;
    /// Ends the cycle, wherever it is.
    void on_disable() override;

private:
    rt::Sequence start_flasher();

    rt::Ref<rt::MeshRenderer> _mesh_renderer;
    rt::Wait _wfs;
    bool _is_ready = false;
};
