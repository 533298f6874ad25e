// Stage manager: starts the stage's two geyser effects.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/particle_effect.h"

class LightManager : public rt::Behaviour {
public:
    rt::Ref<rt::ParticleEffect> geyser_01;
    rt::Ref<rt::ParticleEffect> geyser_02;

    void Geysers_All_On();
};
