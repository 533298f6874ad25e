/*
 * Keeps play positions in game time and makes OpenAL voices follow them. Starting a sound takes a
 * voice (id 0 means none), sets it up and lists it in starting_, from where begin_waiting_voices()
 * begins it at a frame boundary. Once a frame, update() brings voices in line with their sources,
 * mixes the loopback, then advances the positions and ends what has run out. A microphone clip is
 * a ring that update_recordings() fills and sync_source() reads back in chunks. While out_ is null
 * no voice is handed out, yet positions and one-shots are timed as usual.
 */
#include "runtime/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/base/log.h"
#include "runtime/base/services.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/resources.h"
#include "runtime/time/clock.h"

namespace rt {

Audio& audio() { return detail::require(detail::services().audio, "the audio"); }

namespace detail {
uint64_t audio_frame() {
    const Clock* clock = services().clock;
    return clock ? clock->frame_count() : 0;
}
}  // namespace detail

namespace {
// Float frame times summed up drift by far less than this; without it a clip could last one
// frame longer than its length.
constexpr double end_slack = 1e-6;
// OpenAL Soft mixes at most 256 voices by default; keep one spare.
constexpr size_t max_voices = 255;
// The loopback keeps up to a second of one frame's mix; a longer frame mixes the rest unheard.
constexpr size_t mix_capacity_frames = Audio::loopback_rate;
// How far the output's play position may wander from the game's before it is put back.
constexpr float drift_limit = 0.1f;
// Recorded clips reach their voice in chunks of this many seconds, this many ahead.
constexpr double stream_chunk_seconds = 0.05;
// Four chunks of 0.05 s keep about 0.2 s queued; a frame longer than that can run a voice dry,
// which sync_source() handles by restarting it.
constexpr int stream_chunks = 4;

// The game's space has +z forward, OpenAL's -z.
void to_al(Vec3 v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

float clamp01(float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; }

// Whether a sound server or a sound card may be there. Without either, opening the default device
// only makes OpenAL's backends print their failures to stderr before it fails anyway.
bool sound_system_present() {
    namespace fs = std::filesystem;
    // Takes the place of exceptions: a missing or unreadable /dev/snd gives an end iterator, so
    // the loop below runs zero times.
    std::error_code ec;
    // Either variable can point OpenAL at a remote server or a chosen backend that leaves no trace
    // in the paths checked below, so it is enough by itself.
    if (std::getenv("PULSE_SERVER") || std::getenv("ALSOFT_DRIVERS")) return true;
    if (const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path dir(runtime_dir);
        if (fs::exists(dir / "pulse" / "native", ec) || fs::exists(dir / "pipewire-0", ec)) return true;
    }
    // ALSA names its stream nodes like pcmC0D0p; rfind with position 0 tests just the prefix, so a
    // card showing no pcm node does not count.
    for (const fs::directory_entry& e : fs::directory_iterator("/dev/snd", ec))
        if (e.path().filename().string().rfind("pcm", 0) == 0) return true;
    return false;
}
}  // namespace

// Exists only once open() has succeeded, so a non-null out_ also means that the context was made
// current. A voice in `voices` is either in `free_voices` too or held by a source or a one-shot.
struct Audio::Output {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;  // loopback only
    std::vector<ALuint> voices;               // every voice made
    std::vector<ALuint> free_voices;
    std::vector<ALuint> buffers;         // clip buffers, freed with the output
    // A chunk is either in this pool or queued on a voice; it moves between the two in
    // sync_source() and give_back_voice().
    std::vector<ALuint> stream_buffers;  // free chunks for recorded clips
    std::vector<int16_t> stream_scratch;
};

// One open capture device and the clip it writes into. The clip is shared with the caller, and its
// use count shows when the caller's side has let go.
struct Audio::Recording {
    ALCdevice* device = nullptr;
    std::shared_ptr<AudioClip> clip;
    bool loop = true;
    size_t write = 0;  // next sample frame of the ring to fill
    // Set just for a recording that does not loop; the entry then keeps its device open until the
    // clip is stopped or dropped.
    bool full = false;
};

Audio::Audio() {
    // Joining and leaving happen on activation, which may be every frame: no growth then.
    sources_.reserve(256);
    one_shots_.reserve(64);
    scratch_voices_.reserve(max_voices + 1);
    starting_.reserve(max_voices + 1);
}

// Capture devices do not depend on the output, so they are closed before the early return for a
// null out_.
Audio::~Audio() {
    for (auto& r : recordings_) {
        alcCaptureStop(r->device);
        alcCaptureCloseDevice(r->device);
    }
    recordings_.clear();
    if (!out_) return;
    for (ALuint v : out_->voices) {
        // A voice must be stopped before its buffer can be changed, and detached from it before
        // the buffer can be deleted: OpenAL refuses to delete a buffer still in use.
        alSourceStop(v);
        alSourcei(v, AL_BUFFER, 0);
    }
    if (!out_->voices.empty()) alDeleteSources(static_cast<ALsizei>(out_->voices.size()), out_->voices.data());
    if (!out_->buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(out_->buffers.size()), out_->buffers.data());
    if (!out_->stream_buffers.empty())
        alDeleteBuffers(static_cast<ALsizei>(out_->stream_buffers.size()), out_->stream_buffers.data());
    // The context has to stop being current before it is destroyed, and has to be gone before its
    // device can close.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(out_->context);
    alcCloseDevice(out_->device);
}

// Does nothing when an output is already open. Everything is built in a local Output and moved
// into out_ at the end, so a failure leaves out_ null and output_ at none.
void Audio::open(AudioOutput output, const std::string& device_name) {
    if (out_ || output == AudioOutput::none) return;
    auto out = std::make_unique<Output>();
    if (output == AudioOutput::loopback) {
        // The loopback calls belong to an extension and are looked up at run time; if either is
        // absent the device stays null and the common failure path below takes over.
        auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        out->render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open_loopback && out->render) out->device = open_loopback(nullptr);
        if (out->device) {
            // Stereo float at loopback_rate must match how mix_ is sized and read. The closing 0
            // ends the list.
            const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                         ALC_FLOAT_SOFT, ALC_FREQUENCY, loopback_rate, 0};
            out->context = alcCreateContext(out->device, attributes);
        }
    } else {
        // A device asked for by name is tried in any case; the check for a sound system guards
        // just the default one.
        if (!device_name.empty() || sound_system_present())
            out->device = alcOpenDevice(device_name.empty() ? nullptr : device_name.c_str());
        if (out->device) out->context = alcCreateContext(out->device, nullptr);
    }
    // A null context also covers a device that did not open. Whatever was made is undone in
    // reverse order, context before device.
    if (!out->context || !alcMakeContextCurrent(out->context)) {
        if (out->context) alcDestroyContext(out->context);
        if (out->device) alcCloseDevice(out->device);
        if (output == AudioOutput::loopback) {
            log_error("the audio loopback device cannot be opened; sound is off");
        } else {
            log_info("no sound device", device_name.empty() ? std::string() : " '" + device_name + "'",
                     " can be opened; the audio runs on the null output (silent)");
        }
        return;
    }
    // Room for the largest number of voices, so that taking and returning them during a frame does
    // not grow these vectors.
    out->voices.reserve(max_voices);
    out->free_voices.reserve(max_voices);
    // Holds one chunk at the highest rate start_microphone() accepts: 0.05 s at 192000 Hz is 9600
    // samples, plus one spare. Raising that limit or the chunk length must keep this in step.
    out->stream_scratch.resize(static_cast<size_t>(stream_chunk_seconds * 192000) + 1);
    if (output == AudioOutput::loopback) mix_.resize(mix_capacity_frames * 2);
    out_ = std::move(out);
    output_ = output;
    // Volume and listener may have been set while there was no output, so the stored values are
    // sent now. out_ has to be assigned first, since set_listener() stops after storing when it is
    // null.
    alListenerf(AL_GAIN, master_volume_);
    set_listener(listener_position_, listener_rotation_);
}

// Gathers the voices of sources and one-shots into one list so that a single OpenAL call pauses or
// resumes them together and they stay in step with each other.
void Audio::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!out_) return;
    scratch_voices_.clear();
    for (AudioSource* s : sources_)
        if (s->voice_) scratch_voices_.push_back(s->voice_);
    for (const OneShot& shot : one_shots_)
        if (shot.voice) scratch_voices_.push_back(shot.voice);
    if (paused) {
        if (!scratch_voices_.empty())
            alSourcePausev(static_cast<ALsizei>(scratch_voices_.size()), scratch_voices_.data());
        return;
    }
    // Voices that ended on their own meanwhile stay ended; those started during the pause begin.
    size_t kept = 0;
    // Compacts the list in place: `kept` never passes the entry being read.
    for (ALuint v : scratch_voices_) {
        ALint state = 0;
        alGetSourcei(v, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED || state == AL_INITIAL) scratch_voices_[kept++] = v;
    }
    if (kept) alSourcePlayv(static_cast<ALsizei>(kept), scratch_voices_.data());
}

void Audio::set_master_volume(float volume) {
    master_volume_ = clamp01(volume);
    // The gain sits on the listener, so it scales all voices without touching the volume each one
    // has.
    if (out_) alListenerf(AL_GAIN, master_volume_);
}

void Audio::set_listener(Vec3 position, Quat rotation) {
    // Stored even without an output, for open() to apply later.
    listener_position_ = position;
    listener_rotation_ = rotation;
    if (!out_) return;
    ALfloat p[3];
    to_al(position, p);
    alListenerfv(AL_POSITION, p);
    ALfloat orientation[6];
    // AL_ORIENTATION takes six floats, the forward vector and then the up vector, both turned into
    // OpenAL's space.
    to_al(rotation * Vec3{0, 0, 1}, orientation);
    to_al(rotation * Vec3{0, 1, 0}, orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
}

// Reuses a returned voice if there is one, otherwise makes a new one up to max_voices. Returns 0
// when none can be had, which callers treat as a sound that is timed but not heard.
uint32_t Audio::take_voice() {
    if (!out_) return 0;
    if (out_->free_voices.empty()) {
        if (out_->voices.size() >= max_voices) return 0;  // every voice sounds: this one is not heard
        ALuint v = 0;
        // Clears an older error, so that the check below speaks for alGenSources alone.
        alGetError();
        alGenSources(1, &v);
        if (alGetError() != AL_NO_ERROR) return 0;
        out_->voices.push_back(v);
        return v;
    }
    const ALuint v = out_->free_voices.back();
    out_->free_voices.pop_back();
    return v;
}

// Accepts 0, so callers need not check. The caller must forget the id afterwards, as
// source_stopped() does, because take_voice() may hand it to another sound.
void Audio::give_back_voice(uint32_t voice) {
    if (!out_ || !voice) return;
    // Comes before the unqueueing: stopping marks the queued chunks as processed, and OpenAL
    // releases no others.
    alSourceStop(voice);
    // Chunks of a recorded clip go back to their pool.
    ALint queued = 0;
    alGetSourcei(voice, AL_BUFFERS_QUEUED, &queued);
    ALint type = 0;
    alGetSourcei(voice, AL_SOURCE_TYPE, &type);
    // Only a voice fed by a queue holds pool chunks; a clip's own buffer must not end up in
    // stream_buffers, where it would be overwritten with recorded sound.
    if (type == AL_STREAMING) {
        for (ALint i = 0; i < queued; ++i) {
            ALuint b = 0;
            alSourceUnqueueBuffers(voice, 1, &b);
            out_->stream_buffers.push_back(b);
        }
    }
    alSourcei(voice, AL_BUFFER, 0);
    out_->free_voices.push_back(voice);
}

uint32_t Audio::buffer_of(const AudioClip* clip) {
    if (!out_ || !clip) return 0;
    // Must come before the check for samples: load_clip() empties them once the buffer exists, and
    // such a clip would otherwise look silent.
    if (clip->buffer) return clip->buffer;
    // A clip without samples, such as a silent one, gets no buffer, and that is not reported as an
    // error.
    if (clip->samples.empty() || clip->channels < 1 || clip->sample_rate < 1) return 0;
    ALuint b = 0;
    alGetError();
    alGenBuffers(1, &b);
    // The size needs no factor for channels, since samples holds the interleaved values of both.
    // OpenAL places only mono buffers in space; stereo ones play without a position.
    alBufferData(b, clip->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, clip->samples.data(),
                 static_cast<ALsizei>(clip->samples.size() * sizeof(int16_t)), clip->sample_rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        log_error("audio clip '", clip->name, "' cannot be handed to the sound output");
        return 0;
    }
    out_->buffers.push_back(b);
    // Remembered on the clip, so later calls return at once; the buffer itself belongs to
    // out_->buffers.
    clip->buffer = b;
    return b;
}

std::shared_ptr<const AudioClip> Audio::load_clip(std::string_view name, std::string& error) {
    // The map holds its clips as long as the Audio lives, so each name is decoded once. Failures
    // are not stored, and a later call looks again.
    if (auto it = clips_.find(name); it != clips_.end()) return it->second;
    Resources* resources = detail::services().resources;
    if (!resources) {
        error = "audio clips load from the content folder, and there is none";
        return nullptr;
    }
    std::filesystem::path file;
    std::string problem;
    bool found = false;
    // The order decides between files of the same name: .ogg wins over .wav, and .wav over .json.
    for (std::string_view extension : {".ogg", ".wav", ".json"}) {
        if (resources->resolve("audio clip", "audio", name, extension, file, problem)) {
            found = true;
            break;
        }
        // A problem with this wording ends the search and reaches the caller unchanged; any other
        // is replaced by one message that names all three extensions.
        if (problem.find("not a valid") != std::string::npos) break;
    }
    if (!found) {
        if (problem.find("not a valid") == std::string::npos)
            problem = "no audio clip named '" + std::string(name) + "' (looked for " +
                      (resources->content_dir() / "audio" / std::string(name)).string() + ".ogg, .wav and .json)";
        error = problem;
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip = read_audio_clip(file, error, out_ != nullptr);
    if (!clip) return nullptr;
    // Set before buffer_of(), whose error message uses it.
    clip->name = std::string(name);
    // OpenAL keeps its own copy: the decoded samples are not needed twice (full songs are long).
    if (buffer_of(clip.get())) std::vector<int16_t>().swap(clip->samples);
    clips_.emplace(std::string(name), clip);
    return clip;
}

// The one-shot is listed and counted even when it gets no buffer or voice, so the counts and its
// duration do not depend on the output.
void Audio::play_clip_at_point(const Asset<AudioClip>& clip, Vec3 position, float volume) {
    if (!clip) return;
    OneShot shot{clip->length, position, volume, detail::audio_frame(), 0};
    if (const ALuint buffer = buffer_of(clip.get())) {
        shot.voice = take_voice();
        if (shot.voice) {
            ALfloat p[3];
            to_al(position, p);
            // Looping, relative mode, position and gain are all set because a reused voice keeps
            // what its last sound left there. A one-shot is not moved or changed after this.
            alSourcei(shot.voice, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcei(shot.voice, AL_LOOPING, AL_FALSE);
            alSourcei(shot.voice, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcefv(shot.voice, AL_POSITION, p);
            alSourcef(shot.voice, AL_GAIN, clamp01(volume));
            starting_.push_back({shot.voice, shot.started_frame});
        }
    }
    one_shots_.push_back(shot);
    ++one_shots_started_;
}

size_t Audio::one_shots_sounding() const { return one_shots_.size(); }

Asset<AudioClip> Audio::start_microphone(std::string_view device, bool loop, int length_seconds, int sample_rate) {
    Asset<AudioClip> result;
    result.name = "microphone";
    // Logs the first failure only, then returns `result` while it still has a name but no clip
    // data.
    auto fail = [&](const std::string& why) {
        if (!microphone_failure_logged_)
            log_warning("no microphone recording from '", device, "': ", why, "; going on without it");
        microphone_failure_logged_ = true;
        return result;
    };
    // These limits also serve playback: the ring is never empty, it is longer than one chunk, and
    // a chunk fits stream_scratch.
    if (length_seconds < 1 || sample_rate < 8000 || sample_rate > 192000)
        return fail("a recording needs at least 1 second at 8000 to 192000 Hz");
    // The headset's microphone is the system's default capture device.
    const std::string name(device);
    // A null name asks OpenAL for the default device. The copy in `name` provides the terminating
    // zero that a string_view does not promise.
    const char* wanted = name == "Built-in Microphone" || name.empty() ? nullptr : name.c_str();
    // Asks for a capture buffer of half a second, which update_recordings() has to empty before it
    // fills up.
    ALCdevice* capture = alcCaptureOpenDevice(wanted, static_cast<ALCuint>(sample_rate), AL_FORMAT_MONO16,
                                              static_cast<ALCsizei>(sample_rate / 2));
    if (!capture) return fail("the capture device cannot be opened");
    alcCaptureStart(capture);
    if (alcGetError(capture) != ALC_NO_ERROR) {
        alcCaptureCloseDevice(capture);
        return fail("capture was refused");
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = result.name;
    clip->length = length_seconds;
    clip->channels = 1;
    clip->sample_rate = sample_rate;
    // The whole ring starts as zeros, so parts not yet recorded play as silence; 2 s at 16000 Hz
    // gives 32000 samples.
    clip->samples.assign(static_cast<size_t>(length_seconds) * static_cast<size_t>(sample_rate), 0);
    // Sends the clip down the streaming path in source_started() and sync_source() instead of into
    // one fixed buffer.
    clip->recorded = true;
    auto recording = std::make_unique<Recording>();
    recording->device = capture;
    recording->clip = clip;
    recording->loop = loop;
    recordings_.push_back(std::move(recording));
    result.data = clip;
    return result;
}

// The clip keeps what was recorded so far and can still be played. A clip that no recording writes
// to is ignored.
void Audio::stop_microphone(const Asset<AudioClip>& clip) {
    for (auto it = recordings_.begin(); it != recordings_.end(); ++it) {
        if ((*it)->clip.get() != clip.get()) continue;
        alcCaptureStop((*it)->device);
        alcCaptureCloseDevice((*it)->device);
        recordings_.erase(it);
        return;
    }
}

bool Audio::is_recording(const Asset<AudioClip>& clip) const {
    // A recording that has filled its clip no longer counts, though it stays in the list.
    return std::any_of(recordings_.begin(), recordings_.end(),
                       [&](const auto& r) { return r->clip.get() == clip.get() && !r->full; });
}

bool Audio::is_recording() const {
    return std::any_of(recordings_.begin(), recordings_.end(), [](const auto& r) { return !r->full; });
}

void Audio::update_recordings() {
    for (size_t i = 0; i < recordings_.size();) {
        Recording& r = *recordings_[i];
        // Checked before `full`, so that a finished recording is released too.
        if (r.clip.use_count() == 1) {  // nobody listens any more
            alcCaptureStop(r.device);
            alcCaptureCloseDevice(r.device);
            recordings_.erase(recordings_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Advances after the erase above, which has already moved the next entry into this index.
        ++i;
        if (r.full) continue;
        ALCint available = 0;
        alcGetIntegerv(r.device, ALC_CAPTURE_SAMPLES, 1, &available);
        const size_t ring = r.clip->samples.size();
        auto left = static_cast<size_t>(std::max(available, 0));
        while (left > 0 && !r.full) {
            // Reads no further than the end of the ring. With a ring of 16000, write at 15800 and
            // 500 samples waiting, the first pass takes 200 and wraps to 0, the second puts 300 at
            // the start.
            const size_t n = std::min(left, ring - r.write);
            alcCaptureSamples(r.device, r.clip->samples.data() + r.write, static_cast<ALCsizei>(n));
            left -= n;
            r.write += n;
            if (r.write == ring) {
                r.write = 0;
                if (!r.loop) {
                    // Ends the loop as well: samples beyond the clip's end are left unread.
                    r.full = true;
                    alcCaptureStop(r.device);
                }
            }
        }
    }
}

void Audio::source_started(AudioSource& s) {
    if (!out_) return;
    const AudioClip* clip = s.clip.get();
    const ALuint buffer = clip && !clip->recorded ? buffer_of(clip) : 0;
    if (!buffer && !(clip && clip->recorded)) {  // a silent clip needs no voice
        source_stopped(s);
        return;
    }
    // A source started again gives up its old voice first, which also returns any chunks still
    // queued there.
    if (s.voice_) give_back_voice(s.voice_);
    s.voice_ = take_voice();
    // With no voice to be had the source stays unheard for this play; run_update() skips the
    // output for it but still advances its position.
    if (!s.voice_) return;
    // Values the source cannot have (gain runs from 0 to 1, the two flags are 0 or 1) make
    // sync_source() send every setting, since the voice may carry those of another sound.
    s.voice_gain_ = -1;
    s.voice_position_ = {1e30f, 0, 0};
    s.voice_loop_ = -1;
    s.voice_relative_ = -1;
    s.streamed_ = 0;
    // A recorded clip must leave this unset: OpenAL does not let buffers be queued on a voice that
    // has a fixed one.
    if (buffer) alSourcei(s.voice_, AL_BUFFER, static_cast<ALint>(buffer));
    // Runs before the voice begins, so its first sound already has the right gain and place, and a
    // recorded clip has chunks queued.
    sync_source(s);
    starting_.push_back({s.voice_, s.started_frame_});
}

void Audio::source_stopped(AudioSource& s) {
    if (!s.voice_) return;
    give_back_voice(s.voice_);
    // Clearing the id makes a second call harmless.
    s.voice_ = 0;
}

// Needs an open output and a non-zero voice, which its callers check. The voice_* fields hold what
// was last sent, so an unchanged source costs few OpenAL calls.
void Audio::sync_source(AudioSource& s) {
    const ALuint v = s.voice_;
    const float gain = clamp01(s.volume);
    if (gain != s.voice_gain_) {
        alSourcef(v, AL_GAIN, gain);
        s.voice_gain_ = gain;
    }
    // The blend acts as a switch at 0.5. Below it the voice is placed at zero relative to the
    // listener, so it stays with the listener as they move.
    const bool spatial = s.spatial_blend >= 0.5f;
    const Vec3 position = spatial ? s.object().world_position() : Vec3{};
    if (static_cast<int>(!spatial) != s.voice_relative_) {
        alSourcei(v, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
        s.voice_relative_ = spatial ? 0 : 1;
    }
    if (!(position == s.voice_position_)) {
        ALfloat p[3];
        to_al(position, p);
        alSourcefv(v, AL_POSITION, p);
        s.voice_position_ = position;
    }
    const AudioClip* clip = s.clip.get();
    if (!clip) return;
    if (!clip->recorded) {
        if (static_cast<int>(s.loop) != s.voice_loop_) {
            alSourcei(v, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
            s.voice_loop_ = s.loop ? 1 : 0;
        }
        // The game's clock leads: now and then put a wandering voice back to the game's position.
        if (!paused_ && (detail::audio_frame() + v) % 16 == 0) {
            // Adding the voice id to the frame number spreads the checks out: each voice is looked
            // at once in 16 frames, and neighbouring ids fall on different frames.
            ALfloat at = 0;
            alGetSourcef(v, AL_SEC_OFFSET, &at);
            double off = std::fabs(static_cast<double>(at) - s.position_);
            // With a 10 s loop, a voice at 9.95 and the game at 0.02, the plain difference is
            // 9.93, but across the seam it is 0.07, within the limit, so the voice is left alone.
            if (s.loop) off = std::min(off, clip->length - off);  // either side of the loop's seam
            if (off > drift_limit)
                alSourcef(v, AL_SEC_OFFSET, static_cast<ALfloat>(s.position_));
        }
        return;
    }
    // A recorded clip streams from its ring, chunk by chunk, from where the game says it plays.
    ALint processed = 0;
    // Chunks already played return to the pool first, so the filling below can reuse them before
    // it makes new ones.
    alGetSourcei(v, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint b = 0;
        alSourceUnqueueBuffers(v, 1, &b);
        out_->stream_buffers.push_back(b);
    }
    ALint queued = 0;
    alGetSourcei(v, AL_BUFFERS_QUEUED, &queued);
    const size_t ring = clip->samples.size();
    const auto chunk = static_cast<size_t>(stream_chunk_seconds * clip->sample_rate);
    for (; queued < stream_chunks && ring > 0; ++queued) {
        ALuint b = 0;
        if (out_->stream_buffers.empty()) {
            alGenBuffers(1, &b);
        } else {
            b = out_->stream_buffers.back();
            out_->stream_buffers.pop_back();
        }
        // streamed_ counts all samples queued since the start and is not wrapped itself; the
        // remainder finds the place in the ring. With a ring of 16000 and streamed_ at 15600, k =
        // 400 reads index 0.
        for (size_t k = 0; k < chunk; ++k) out_->stream_scratch[k] = clip->samples[(s.streamed_ + k) % ring];
        s.streamed_ += chunk;
        // OpenAL copies the samples, so the scratch is free for the next chunk. The rate is given
        // anew each time, so pool chunks can serve clips of different rates.
        alBufferData(b, AL_FORMAT_MONO16, out_->stream_scratch.data(), static_cast<ALsizei>(chunk * sizeof(int16_t)),
                     clip->sample_rate);
        alSourceQueueBuffers(v, 1, &b);
    }
    // A voice that ran dry restarts once fed.
    ALint state = 0;
    alGetSourcei(v, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED && !paused_) alSourcePlay(v);
}

void Audio::update(double seconds) {
    if (!time_updates_) {
        run_update(seconds);
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    run_update(seconds);
    last_update_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void Audio::run_update(double seconds) {
    const uint64_t frame = detail::audio_frame();
    // The output first hears the frame that just ran, with what it started from and the
    // volumes and places the game gave it; then the game's clock moves on, ending what it ends,
    // and what started in the frame begins with the next frame's sound.
    if (out_) {
        begin_waiting_voices(frame);  // those started before this frame, as at a scene's load
        if (!recordings_.empty()) update_recordings();
        for (AudioSource* s : sources_) {
            if (!s->voice_) continue;
            if (s->clip.get() && s->playing_) {
                sync_source(*s);
            } else {
                source_stopped(*s);
            }
        }
        // Only the loopback has `render`; a real device mixes by itself.
        if (out_->render) mix(seconds);
    }
    if (!paused_ && seconds > 0) {
        for (size_t i = 0; i < sources_.size();) {
            AudioSource* s = sources_[i];
            // Moves on before stop() may be called on the source.
            ++i;
            // Its voice has not been heard in this frame's mix, so the position has to wait for
            // the next frame as well.
            if (!s->playing_ || s->started_frame_ == frame) continue;
            const AudioClip* clip = s->clip.get();
            if (!clip) {  // the clip was taken away while playing
                s->stop();
                continue;
            }
            s->position_ += seconds;
            // Ten steps of 0.1 add up to 0.9999999999999999; without the slack a 1 s clip would
            // run for an eleventh.
            if (s->position_ + end_slack < clip->length) continue;
            if (s->loop) {
                // Keeps the overshoot, so loops do not lose time: position 2.01 in a 2 s clip goes
                // on at 0.01.
                s->position_ = std::fmod(s->position_, clip->length);
            } else {
                s->stop();
            }
        }
        for (size_t i = 0; i < one_shots_.size();) {
            OneShot& shot = one_shots_[i];
            if (shot.started_frame != frame) shot.remaining -= seconds;
            if (shot.remaining > end_slack) {
                ++i;
                continue;
            }
            give_back_voice(shot.voice);
            // Fills the gap with the last entry and leaves i as it is, so the moved one is still
            // examined in this pass. The order of one-shots is not kept.
            shot = one_shots_.back();
            one_shots_.pop_back();
        }
    }
    // The test is "started before", so frame + 1 lets in the voices started in this very frame,
    // now that its sound has been mixed.
    begin_waiting_voices(frame + 1);
}

// Begins the listed voices from frames before `before_frame` with one call, so they start
// together. While paused it returns early and the list waits.
void Audio::begin_waiting_voices(uint64_t before_frame) {
    if (!out_ || paused_ || starting_.empty()) return;
    // Only voices still waiting: one may have been stopped, or begun by a resume, meanwhile.
    scratch_voices_.clear();
    size_t kept = 0;
    for (const auto& [v, started] : starting_) {
        if (started >= before_frame) {
            // Entries not yet due are moved to the front in place; resize() then cuts off the
            // rest.
            starting_[kept++] = {v, started};
            continue;
        }
        ALint state = 0;
        alGetSourcei(v, AL_SOURCE_STATE, &state);
        if (state == AL_INITIAL) scratch_voices_.push_back(v);
    }
    starting_.resize(kept);
    if (!scratch_voices_.empty()) alSourcePlayv(static_cast<ALsizei>(scratch_voices_.size()), scratch_voices_.data());
}

void Audio::mix(double seconds) {
    // The loopback hears exactly as much as the frame's game time lasted.
    const double wanted = std::max(seconds, 0.0) * loopback_rate + mix_carry_;
    // The fraction is carried over so the total keeps pace with the game: at 1/144 s a frame is
    // 333.33 sample frames, which gives 333, 333, then 334.
    auto frames = static_cast<size_t>(wanted);
    mix_carry_ = wanted - static_cast<double>(frames);
    // Each full block overwrites the one before. A frame of 2.5 s is 120000 sample frames: two
    // blocks of 48000 pass, and mixed() shows the last 24000.
    while (frames > mix_capacity_frames) {
        out_->render(out_->device, mix_.data(), static_cast<ALCsizei>(mix_capacity_frames));
        frames -= mix_capacity_frames;
    }
    if (frames) out_->render(out_->device, mix_.data(), static_cast<ALCsizei>(frames));
    mix_frames_ = frames;
}

void Audio::add(AudioSource& source) {
    // Adding a source twice has no effect; a second entry would advance its position twice a
    // frame.
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void Audio::remove(AudioSource& source) {
    // Frees the voice even when the source is not in the list. The list holds plain pointers, so a
    // source must be removed before it is destroyed.
    source_stopped(source);
    auto it = std::find(sources_.begin(), sources_.end(), &source);
    if (it == sources_.end()) return;
    *it = sources_.back();
    sources_.pop_back();
}

}  // namespace rt
