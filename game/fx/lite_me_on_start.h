// Shows material_to_switch_to on a renderer (its own material) while this object is enabled,
// and default_material after it is disabled.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

class LiteMe_OnStart : public rt::Behaviour {
public:
    rt::Ref<rt::MeshRenderer> object_to_liteup_mesh;
    rt::MaterialRef material_to_switch_to;
    rt::MaterialRef default_material;

    void on_enable() override;
    void on_disable() override;
};
