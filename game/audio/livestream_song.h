// Plays the livestream's song once and, when it has ended, leaves for scene 7 through the
// loading scene.
#pragma once

#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"

class Livestream_Song : public rt::Behaviour {
public:
    rt::Ref<rt::AudioSource> _audiosource;  // the song to perform, played once

    void on_start() override;

private:
    /// Plays the song, waits frame by frame while it plays, then asks for scene 7. A missing
    /// source or one that cannot play leaves in the first frame.
    rt::Sequence Livestream_Sequence();
};
