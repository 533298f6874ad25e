// When the main ball hits: the object plays its own sound and swells to 1.1 times its scale from
// creation for 0.1 s, then takes that scale again.
#pragma once

#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"

class Hit_By_Pinball : public rt::Behaviour {
public:
    void on_create() override;
    void on_collision(const rt::Collision& collision) override;

private:
    rt::Sequence scalefx();

    rt::Ref<rt::AudioSource> _audiosource;
    rt::Vec3 _original_object_scale{1, 1, 1};
    rt::Vec3 _new_object_scale{1.1f, 1.1f, 1.1f};  // 1.1 times the scale from creation
    rt::Wait _wfs{0.1f};
};
