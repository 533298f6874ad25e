// Audio sources and clips. A source plays one clip at its object's position; the mixer keeps
// its play position in game time, honouring the global pause.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/base/math.h"
#include "runtime/object/component.h"
#include "runtime/scene/resources.h"

namespace rt {

/// A sound clip asset: content/audio/<name>.json, giving the clip's length in seconds.
struct AudioClip {
    std::string name;
    double length = 0;
};
template <>
struct AssetTraits<AudioClip> {
    static constexpr std::string_view kind = "audio clip", folder = "audio", extension = ".json";
    static std::shared_ptr<const AudioClip> load(const std::filesystem::path& file, std::string& error);
};

class AudioSource : public Component {
public:
    Asset<AudioClip> clip;
    /// 0 to 1; may change while playing.
    float volume = 1;
    bool loop = false;
    /// Starts playing from the beginning whenever its object becomes active.
    bool play_on_create = false;
    /// 0: heard the same everywhere; 1: heard from the object's position.
    float spatial_blend = 1;

    ~AudioSource() override;
    /// Plays the clip from its start (restarting it when already playing). No clip, or an object
    /// that is not active in the hierarchy: nothing.
    void play();
    void stop();
    /// Playing and not past the end of a clip that does not loop.
    bool is_playing() const { return playing_; }
    /// Seconds into the clip.
    double time() const { return position_; }
    /// How many times play() started it, for tests and diagnosis.
    uint32_t play_count() const { return play_count_; }

    void on_activated() override;
    void on_deactivated() override;

private:
    friend class Audio;
    bool playing_ = false;
    bool active_ = false;  // in the mixer's list
    double position_ = 0;
    uint64_t started_frame_ = 0;  // frame of the last play(): that frame's mix does not advance it
    uint32_t play_count_ = 0;
};

}  // namespace rt
