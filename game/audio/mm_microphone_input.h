// Records the microphone into a looping 10-second clip and plays that clip back through the
// audio source on its own object, so the player hears their voice live in the scene.
#pragma once

#include "runtime/object/behaviour.h"

class MM_MicrophoneInput : public rt::Behaviour {
public:
    /// Starts recording "Built-in Microphone" and plays the recording at once. Without the
    /// device (or access to it) the source plays nothing and the scene goes on.
    void on_start() override;
    /// The recording lasts as long as this object.
    void on_destroy() override;
};
