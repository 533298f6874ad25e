// Audio: the global pause that every sound obeys. Sources, one-shots and the mixer build on it.
#pragma once

namespace rt {

class Audio {
public:
    /// Pauses or resumes every sound at once; sounds go on where they stopped.
    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

private:
    bool paused_ = false;
};

/// The running engine's audio.
Audio& audio();

}  // namespace rt
