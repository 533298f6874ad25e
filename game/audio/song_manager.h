// The song menu's manager: silences every playing full song before a song button starts another.
#pragma once

#include <vector>

#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"

class SongManager : public rt::Behaviour {
public:
    std::vector<rt::Ref<rt::AudioSource>> audioSources;  // found by the last turn_off_audiosources

    /// Stops every active audio source whose object is tagged "song"; others go on playing.
    /// Searches the loaded scenes, so it is for button presses, not every frame.
    void turn_off_audiosources();
};
