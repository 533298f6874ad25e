// Loops a piece of music and restarts the band's animations from their first frame each time the
// music starts again, so the band stays in step with the loop.
#pragma once

#include "runtime/anim/animator.h"
#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"

class Audio_Loop_PlayAnim : public rt::Behaviour {
public:
    rt::Ref<rt::AudioSource> m_audiosource;   // the music to loop
    rt::Ref<rt::Animator> _animator_drums;    // optional: plays "drums"
    rt::Ref<rt::Animator> _animator_guitar;   // optional: plays "guitar"
    rt::Ref<rt::Animator> _animator_bass;     // optional: plays "bass"

    /// Whenever the music is not playing: the set animators restart, then the music.
    void on_frame() override;
};
