// Audio sources and clips. A source plays one clip at its object's position; the mixer keeps
// its play position in game time, honouring the global pause.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/math.h"
#include "runtime/object/component.h"
#include "runtime/scene/resources.h"

namespace rt {

/// The limits of a clip: at most ten minutes of sound (a silent placeholder too), a sound file
/// of at most 256 MiB, 8000 to 192000 samples a second, 1 to 8 channels. A file beyond them is
/// refused with a message, as a damaged one is.
inline constexpr double max_clip_seconds = 600;
inline constexpr std::uintmax_t max_clip_file_bytes = 256u << 20;
inline constexpr int min_clip_rate = 8000, max_clip_rate = 192000;
inline constexpr int max_clip_channels = 8;

/// A sound clip asset, found by name in content/audio/: NAME.ogg (Ogg Vorbis) or NAME.wav,
/// decoded once; or NAME.json {"length": seconds}, a silent clip of that length (content
/// whose sound is not made yet). A microphone recording is a clip too (Audio::start_microphone).
struct AudioClip {
    std::string name;
    double length = 0;
    /// The decoded sound, 16-bit interleaved; empty for a silent clip, and once handed to the
    /// sound output (which keeps it as `buffer`).
    int channels = 0;
    int sample_rate = 0;
    std::vector<int16_t> samples;
    /// The output's copy of the sound (0: none yet); the audio owns and frees it.
    mutable uint32_t buffer = 0;
    /// Filled by a microphone recording while it plays.
    bool recorded = false;
};
template <>
struct AssetTraits<AudioClip> {
    static constexpr std::string_view kind = "audio clip", folder = "audio", extension = ".json";
    static std::shared_ptr<const AudioClip> load(const std::filesystem::path& file, std::string& error);
};
/// Reads a clip file (.ogg, .wav or .json) into memory, decoding it to its real end; without
/// `samples` (an output that plays nothing) it is decoded and checked the same, and only its
/// length and format are kept.
std::shared_ptr<AudioClip> read_audio_clip(const std::filesystem::path& file, std::string& error, bool samples = true);
/// Scene fields naming a clip find it through the audio (any of the clip formats).
bool decode(const nlohmann::json& j, Asset<AudioClip>& out, DecodeContext& ctx);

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
    // The output's voice while playing, and what it was last told, so that a steady frame
    // only talks to the output about changes.
    uint32_t voice_ = 0;
    float voice_gain_ = -1;
    Vec3 voice_position_{1e30f, 0, 0};
    int voice_loop_ = -1;
    int voice_relative_ = -1;
    uint64_t streamed_ = 0;  // recorded clips: sample frames queued to the voice so far
};

}  // namespace rt
