// Blinks its skinned mesh renderer's own (per-object) material between material_1 and
// material_2, flash_time seconds each, restarting at every enable.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

class Flasher_Material_Skinnedmesh : public rt::Behaviour {
public:
    rt::MaterialRef material_1;
    rt::MaterialRef material_2;
    float flash_time = 0;  // taken at each enable

    void on_enable() override;
    /// Ends the cycle, wherever it is.
    void on_disable() override;

private:
    rt::Sequence start_flasher();

    rt::Ref<rt::SkinnedMeshRenderer> _renderer;
    rt::Wait _wfs;
};
