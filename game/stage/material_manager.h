// The stage's material store, on the object tagged "mgr_material".
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"

class Material_Manager : public rt::Behaviour {
public:
    rt::MaterialRef black;  // swapped in by the ball's hit effect
};
