// Audio: the sources of the loaded scenes, one-shot clips, and the global pause that every sound
// obeys. Until a sound device is driven, the mixer is silent: it keeps every play position in
// game time, so a source stops being "playing" when its clip ends, exactly as it would be heard.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/audio/audio_source.h"
#include "runtime/base/math.h"

namespace rt {

class Audio {
public:
    Audio();
    /// Pauses or resumes every sound at once; sounds go on where they stopped.
    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    /// The player's volume setting, 0 to 1, over every sound (values outside are clamped). The
    /// game never changes it; it comes from the settings file or --volume. The silent mixer only
    /// keeps it for the sound device to apply.
    void set_master_volume(float volume) { master_volume_ = volume < 0 ? 0.0f : volume > 1 ? 1.0f : volume; }
    float master_volume() const { return master_volume_; }

    /// Plays `clip` once at a world position at `volume`, from no source of the scene. An empty
    /// clip plays nothing and is not counted.
    void play_clip_at_point(const Asset<AudioClip>& clip, Vec3 position, float volume);
    /// One-shots started so far, and those still sounding, for tests and diagnosis.
    uint32_t one_shots_started() const { return one_shots_started_; }
    size_t one_shots_sounding() const;

    /// Advances every playing sound by `seconds` (nothing while paused). The engine calls it
    /// once a frame, after the game's frame.
    void update(double seconds);

    // Sources join while their object is active.
    void add(AudioSource& source);
    void remove(AudioSource& source);

private:
    struct OneShot {
        double remaining = 0;
        Vec3 position;
        float volume = 1;
        uint64_t started_frame = 0;
    };
    bool paused_ = false;
    float master_volume_ = 1;
    std::vector<AudioSource*> sources_;
    std::vector<OneShot> one_shots_;
    uint32_t one_shots_started_ = 0;
};

/// The running engine's audio.
Audio& audio();

namespace detail {
/// The frame being run (0 with no engine): a sound started in a frame is first advanced by the
/// next frame's mix, so its play position is the game time since it started.
uint64_t audio_frame();
}  // namespace detail

}  // namespace rt
