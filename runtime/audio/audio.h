// Audio: the sources of the loaded scenes, one-shot clips, microphone capture, and the global
// pause that every sound obeys.
//
// Play positions are kept in game time: a source stops being "playing" when its clip ends by
// the game's clock, exactly as it would be heard, whatever the output. The output (OpenAL Soft)
// follows that bookkeeping: it starts, stops, pauses and places the voices, and its mixer plays
// them. Without a sound device the output is null: everything else runs the same, silently.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/audio/audio_source.h"
#include "runtime/base/math.h"

namespace rt {

/// Where the sound goes.
enum class AudioOutput {
    /// A sound device (EngineConfig::audio_device, or the system's default); the null output
    /// when it cannot be opened.
    device,
    /// OpenAL Soft's loopback device, mixed by update() in step with the game's clock into
    /// mixed() (stereo float): tests listen to it, and it needs no sound card.
    loopback,
    /// No output at all.
    none,
};

class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Opens the output; `device_name` empty means the system's default device. A device that
    /// cannot be opened (no sound card) leaves the null output, said once in the log. Clips
    /// loaded before keep playing silently; the engine opens the output before any scene loads.
    void open(AudioOutput output, const std::string& device_name = {});
    /// The output in use: `none` after a fall-back.
    AudioOutput output() const { return output_; }
    /// The loopback's mixing rate (48000), 0 for other outputs.
    int sample_rate() const { return output_ == AudioOutput::loopback ? loopback_rate : 0; }
    /// Loopback only: what the last update() mixed, stereo interleaved floats (left, right, ...),
    /// as much sound as that frame's game time lasted. Empty for other outputs.
    std::span<const float> mixed() const { return {mix_.data(), mix_frames_ * 2}; }

    /// Pauses or resumes every sound at once; sounds go on where they stopped.
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    /// The player's volume setting, 0 to 1, over every sound (values outside are clamped). The
    /// game never changes it; it comes from the settings file or --volume.
    void set_master_volume(float volume);
    float master_volume() const { return master_volume_; }

    /// Plays `clip` once at a world position at `volume`, from no source of the scene. An empty
    /// clip plays nothing and is not counted.
    void play_clip_at_point(const Asset<AudioClip>& clip, Vec3 position, float volume);
    /// One-shots started so far, and those still sounding, for tests and diagnosis.
    uint32_t one_shots_started() const { return one_shots_started_; }
    size_t one_shots_sounding() const;

    /// Starts recording from the capture device `device` ("Built-in Microphone" is the system's
    /// default capture device) into a clip of `length_seconds` at `sample_rate` Hz, filled as a
    /// ring when `loop` (otherwise recording stops when the clip is full). Give the clip to an
    /// audio source and play it to hear the voice back, delayed by the distance between the two
    /// positions. The recording lasts until stop_microphone() or until nothing but the
    /// recording holds the clip any more (its source went with its scene).
    /// A missing device or a refused capture is logged once and gives an empty clip: the source
    /// then plays nothing, and the caller goes on.
    Asset<AudioClip> start_microphone(std::string_view device, bool loop, int length_seconds, int sample_rate);
    void stop_microphone(const Asset<AudioClip>& clip);
    /// Whether `clip` is being recorded into; without an argument, whether any recording runs.
    bool is_recording(const Asset<AudioClip>& clip) const;
    bool is_recording() const;

    /// The clip `name` from content/audio/: NAME.ogg or NAME.wav (decoded once), or a silent
    /// NAME.json {"length": seconds}. Null with `error` set when there is none or it is bad.
    std::shared_ptr<const AudioClip> load_clip(std::string_view name, std::string& error);

    /// Sets where the listener is (the head camera); the engine calls it before update().
    void set_listener(Vec3 position, Quat rotation);

    /// Advances every playing sound by `seconds` (nothing while paused), moves the voices to
    /// their objects, and on the loopback mixes that much sound. The engine calls it once a
    /// frame, after the game's frame.
    void update(double seconds);

    /// Wall-clock seconds the last update() took on the calling thread, for benchmarks; 0 until
    /// timing is switched on. Off by default: reading the clock twice a frame costs more than
    /// the update of a quiet scene.
    double last_update_seconds() const { return last_update_seconds_; }
    void set_update_timing(bool on) { time_updates_ = on; }

    // Sources join while their object is active.
    void add(AudioSource& source);
    void remove(AudioSource& source);

    // The source's calls, passed on to the output.
    void source_started(AudioSource& source);
    void source_stopped(AudioSource& source);

    static constexpr int loopback_rate = 48000;

private:
    struct OneShot {
        double remaining = 0;
        Vec3 position;
        float volume = 1;
        uint64_t started_frame = 0;
        uint32_t voice = 0;  // the output's voice, 0 for none
    };
    struct Recording;
    struct Output;

    void sync_source(AudioSource& s);
    void update_recordings();
    void mix(double seconds);
    void run_update(double seconds);
    void begin_waiting_voices(uint64_t before_frame);
    uint32_t take_voice();
    void give_back_voice(uint32_t voice);
    uint32_t buffer_of(const AudioClip* clip);

    bool paused_ = false;
    float master_volume_ = 1;
    AudioOutput output_ = AudioOutput::none;
    std::unique_ptr<Output> out_;
    std::vector<AudioSource*> sources_;
    std::vector<OneShot> one_shots_;
    std::vector<std::unique_ptr<Recording>> recordings_;
    std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
    uint32_t one_shots_started_ = 0;
    Vec3 listener_position_;
    Quat listener_rotation_;
    std::vector<uint32_t> scratch_voices_;
    std::vector<std::pair<uint32_t, uint64_t>> starting_;  // voices to begin, with their frame
    bool microphone_failure_logged_ = false;
    std::vector<float> mix_;
    size_t mix_frames_ = 0;
    double mix_carry_ = 0;  // fraction of a sample frame owed to the next mix
    double last_update_seconds_ = 0;
    bool time_updates_ = false;
};

/// The running engine's audio.
Audio& audio();

namespace detail {
/// The frame being run (0 with no engine): a sound started in a frame is first advanced by the
/// next frame's mix, so its play position is the game time since it started.
uint64_t audio_frame();
}  // namespace detail

}  // namespace rt
