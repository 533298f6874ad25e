// When the main ball hits: a drum hit, and object_to_liteup shows hit_material for 0.1 s.
#pragma once

#include "game/audio/mm_audio_manager.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

class FlashWhiteOnHit : public rt::Behaviour {
public:
    rt::MaterialRef hit_material;              // the look while hit
    rt::Ref<rt::SceneObject> object_to_liteup;  // whose mesh renderer changes; none: sound only

    void on_start() override;
    void on_collision(const rt::Collision& collision) override;

private:
    rt::Sequence flash();

    rt::Ref<rt::MeshRenderer> _meshrenderer;
    rt::MaterialRef _material_before;
    rt::Wait _wfs{0.1f};
    rt::Ref<MM_AudioManager> _audiomanager;
};
