/*
 * Polls the music every frame and, once it is no longer playing, restarts the animators that are
 * set and then the source. While the music plays, the frame handler returns early.
 */
#include "game/audio/audio_loop_play_anim.h"

#include "runtime/scene/type_registry.h"

void Audio_Loop_PlayAnim::on_frame() {
    // Without its music there is no loop to follow.
    if (!m_audiosource || m_audiosource->is_playing()) return;
    if (_animator_drums) _animator_drums->play("drums", 0, 0.0f);
    if (_animator_guitar) _animator_guitar->play("guitar", 0, 0.0f);
    if (_animator_bass) _animator_bass->play("bass", 0, 0.0f);
    // This also starts the music the first time, if nothing else has.
    m_audiosource->play();
}

namespace {
const rt::Registration<Audio_Loop_PlayAnim> registration("Audio_Loop_PlayAnim", [](auto& t) {
    t.field("m_audiosource", &Audio_Loop_PlayAnim::m_audiosource);
    t.field("_animator_drums", &Audio_Loop_PlayAnim::_animator_drums);
    t.field("_animator_guitar", &Audio_Loop_PlayAnim::_animator_guitar);
    t.field("_animator_bass", &Audio_Loop_PlayAnim::_animator_bass);
});
}
