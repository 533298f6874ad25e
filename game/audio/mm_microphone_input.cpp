#include "game/audio/mm_microphone_input.h"

#include "runtime/audio/audio.h"
#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void MM_MicrophoneInput::on_start() {
    rt::AudioSource* source = object().get<rt::AudioSource>();
    if (!source) {
        rt::log_warning("MM_MicrophoneInput on '", object().name(),
                        "' needs an AudioSource on the same object to play the voice; no vocals");
        return;
    }
    // The recording fills the clip as a ring while the source plays that same clip: the voice
    // comes back delayed by the distance between the two positions. A missing device gives an
    // empty clip, which plays nothing.
    source->clip = rt::audio().start_microphone("Built-in Microphone", true, 10, 44100);
    source->play();
}

void MM_MicrophoneInput::on_destroy() {
    rt::AudioSource* source = object().get<rt::AudioSource>();
    if (source && source->clip && source->clip->recorded) rt::audio().stop_microphone(source->clip);
}

namespace {
const rt::Registration<MM_MicrophoneInput> registration("MM_MicrophoneInput");
}
