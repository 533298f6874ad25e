/*
 * Turns a clip file into an AudioClip in memory and runs the play state of the sources that use
 * it. A .json file gives a silent clip of a stated length, while other files are decoded in chunks
 * through libsndfile; a file outside the limits yields null and a message. When an Audio exists,
 * on_activated() puts the source in its list and on_deactivated() or the destructor takes it out.
 * active_ records that membership, so play() reports a start only for a listed source.
 */
#include "runtime/audio/audio_source.h"

#include <sndfile.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "runtime/audio/audio.h"
#include "runtime/base/services.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/json_file.h"

namespace rt {

namespace {
std::shared_ptr<AudioClip> read_length_only(const std::filesystem::path& file, std::string& error) {
    auto doc = read_json_file(file, error);
    if (!doc) return nullptr;
    // A document that is not an object also ends up at end(), so one test covers it and a missing
    // key. is_number() must come before get<double>(), which throws on other types. A length of
    // 600 passes; 0 and 600.5 are refused.
    const auto length = doc->is_object() ? doc->find("length") : doc->end();
    if (length == doc->end() || !length->is_number() || !(length->get<double>() > 0) ||
        length->get<double>() > max_clip_seconds) {
        error = file.string() + ": an audio clip needs \"length\": its length in seconds, more than 0 and at most " +
                std::to_string(static_cast<int>(max_clip_seconds));
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = file.stem().string();
    clip->length = length->get<double>();
    return clip;
}

// Closes the file on every return after a successful open. unique_ptr skips its deleter for null,
// so a failed open never reaches sf_close.
struct SoundFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

std::shared_ptr<AudioClip> read_sound_file(const std::filesystem::path& file, std::string& error, bool samples) {
    const std::string label = file.string();
    std::error_code ec;
    // The error_code overload reports a missing file through ec instead of throwing.
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec) {
        error = label + ": cannot be read (" + ec.message() + ")";
        return nullptr;
    }
    if (bytes > max_clip_file_bytes) {
        error = label + ": is " + std::to_string(bytes >> 20) + " MiB, more than the " +
                std::to_string(max_clip_file_bytes >> 20) + " MiB a sound file may have";
        return nullptr;
    }
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SoundFileCloser> f(sf_open(file.c_str(), SFM_READ, &info));
    if (!f) {
        // There is no handle to ask after a failed open, and libsndfile gives the reason for that
        // when passed null.
        error = label + ": not a readable sound file (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (info.samplerate < min_clip_rate || info.samplerate > max_clip_rate) {
        error = label + ": a sample rate of " + std::to_string(info.samplerate) + " Hz is not one a clip can have (" +
                std::to_string(min_clip_rate) + " to " + std::to_string(max_clip_rate) + ")";
        return nullptr;
    }
    if (info.channels < 1 || info.channels > max_clip_channels) {
        error = label + ": " + std::to_string(info.channels) + " channels is not a number a clip can have (1 to " +
                std::to_string(max_clip_channels) + ")";
        return nullptr;
    }
    // The header's length is only a hint (a damaged file can claim 2^63 frames): the clip is as
    // long as what decodes, and no longer than the limit.
    const auto rate = static_cast<size_t>(info.samplerate);
    const auto in_channels = static_cast<size_t>(info.channels);
    // Counted in frames, one sample per channel: at 48000 Hz the limit is 600 * 48000 =
    // 28,800,000.
    const size_t limit_frames = static_cast<size_t>(max_clip_seconds) * rate;
    const int out_channels = info.channels == 1 ? 1 : 2;  // further channels are left out
    std::vector<int16_t> decoded;
    // Capped by limit_frames, so a false frame count in the header cannot ask for more memory than
    // the longest clip needs.
    if (samples && info.frames > 0)
        decoded.reserve(std::min(static_cast<size_t>(info.frames), limit_frames) * static_cast<size_t>(out_channels));
    constexpr size_t chunk_frames = 4096;
    std::vector<int16_t> chunk(chunk_frames * in_channels);
    size_t frames = 0;
    for (;;) {
        // Counts and returns frames, not single samples, hence a chunk of 4096 * in_channels
        // values.
        const sf_count_t got = sf_readf_short(f.get(), chunk.data(), static_cast<sf_count_t>(chunk_frames));
        if (got <= 0) break;
        const auto n = static_cast<size_t>(got);
        frames += n;
        // Tested before the chunk is stored, so `decoded` never grows past the limit. A clip of
        // exactly limit_frames is accepted.
        if (frames > limit_frames) {
            error = label + ": is longer than the " + std::to_string(static_cast<int>(max_clip_seconds)) +
                    " seconds a clip may last";
            return nullptr;
        }
        // Frames are already counted here, so the length comes out the same with or without
        // samples.
        if (!samples) continue;
        if (in_channels <= 2) {
            decoded.insert(decoded.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n * in_channels));
        } else {
            // Keeps the first two values of each frame: with 6 channels, frame 2 starts at index
            // 12 and gives 12 and 13.
            for (size_t i = 0; i < n; ++i) {
                decoded.push_back(chunk[i * in_channels]);
                decoded.push_back(chunk[i * in_channels + 1]);
            }
        }
    }
    // The loop ends the same way at the end of the file and on a decoding error; only sf_error
    // tells them apart.
    if (sf_error(f.get()) != SF_ERR_NO_ERROR) {
        error = label + ": the sound cannot be decoded (" + sf_strerror(f.get()) + ")";
        return nullptr;
    }
    if (frames == 0) {
        error = label + (info.frames > 0 ? ": the sound cannot be decoded (the file is cut short or damaged)"
                                         : ": the sound file holds no sound");
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = file.stem().string();
    clip->sample_rate = info.samplerate;
    clip->channels = out_channels;
    clip->samples = std::move(decoded);
    // Uses the frames that decoded, not info.frames: 96000 frames at 48000 Hz last 2 seconds.
    clip->length = static_cast<double>(frames) / info.samplerate;
    return clip;
}
}  // namespace

std::shared_ptr<AudioClip> read_audio_clip(const std::filesystem::path& file, std::string& error, bool samples) {
    // The comparison is case-sensitive, and `samples` has no effect on a .json clip.
    if (file.extension() == ".json") return read_length_only(file, error);
    return read_sound_file(file, error, samples);
}

std::shared_ptr<const AudioClip> AssetTraits<AudioClip>::load(const std::filesystem::path& file, std::string& error) {
    return read_audio_clip(file, error);
}

bool decode(const nlohmann::json& j, Asset<AudioClip>& out, DecodeContext& ctx) {
    if (!detail::decode_asset_name(j, out.name, ctx)) return false;
    // Cleared first, so neither an empty name, which is valid and means no clip, nor a failed load
    // leaves the previous clip behind.
    out.data = nullptr;
    if (out.name.empty()) return true;
    std::string error;
    if (Audio* a = detail::services().audio) {
        out.data = a->load_clip(out.name, error);
    } else {
        out.data = resources().load<AudioClip>(out.name, &error);
    }
    if (!out.data) return ctx.fail(error);
    return true;
}

AudioSource::~AudioSource() {
    if (Audio* a = detail::services().audio; a && active_) a->remove(*this);
}

void AudioSource::play() {
    if (!clip || !object().active_in_hierarchy()) return;
    playing_ = true;
    position_ = 0;
    // Stamped on a restart too, so the mix of this frame leaves the new position at 0.
    started_frame_ = detail::audio_frame();
    ++play_count_;
    if (Audio* a = detail::services().audio; a && active_) a->source_started(*this);
}

void AudioSource::stop() {
    playing_ = false;
    position_ = 0;
    // Sent without testing active_ or playing_, unlike the call in play().
    if (Audio* a = detail::services().audio) a->source_stopped(*this);
}

void AudioSource::on_activated() {
    // Joins the list before play(), which tells the Audio of a start only once active_ is set.
    if (Audio* a = detail::services().audio) {
        a->add(*this);
        active_ = true;
    }
    if (play_on_create) play();
}

void AudioSource::on_deactivated() {
    // Stops while the source is still listed; clearing active_ afterwards keeps the destructor
    // from removing it a second time.
    stop();
    if (Audio* a = detail::services().audio; a && active_) a->remove(*this);
    active_ = false;
}

}  // namespace rt
