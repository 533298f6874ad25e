// On the ball: at every collision and every strike the ball turns black for 0.05 s, its light
// flashes black, and a collision also plays the pinball-hit clip at the ball.
#pragma once

#include "game/audio/mm_audio_manager.h"
#include "game/fx/light_adjustments.h"
#include "game/stage/material_manager.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

class Hit_LiteUpAndFadeDown : public rt::Behaviour {
public:
    rt::Ref<Light_Adjustments> ball_light;  // flashes black with each hit

    void on_create() override;
    void on_collision(const rt::Collision& collision) override;

    /// Start as a sequence of the caller (the ball's strike) or of this behaviour. Overlapping
    /// runs are independent; each restores the material taken on creation.
    rt::Sequence adjust_emission();

private:
    rt::Ref<rt::Renderer> _renderer;
    rt::MaterialRef _material;  // a copy of the renderer's own material at creation
    rt::Wait _wfs{0.05f};
    rt::Ref<Material_Manager> _materialmanager;
    rt::Ref<MM_AudioManager> _audiomanager;
};
