#include "runtime/audio/audio_source.h"

#include <sndfile.h>

#include <nlohmann/json.hpp>

#include "runtime/audio/audio.h"
#include "runtime/base/services.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/json_file.h"

namespace rt {

namespace {
std::shared_ptr<AudioClip> read_length_only(const std::filesystem::path& file, std::string& error) {
    auto doc = read_json_file(file, error);
    if (!doc) return nullptr;
    if (!doc->is_object() || !doc->contains("length") || !(*doc)["length"].is_number() ||
        (*doc)["length"].get<double>() <= 0) {
        error = file.string() + ": an audio clip needs \"length\": its length in seconds, more than 0";
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = file.stem().string();
    clip->length = (*doc)["length"].get<double>();
    return clip;
}

std::shared_ptr<AudioClip> read_sound_file(const std::filesystem::path& file, std::string& error, bool samples) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) {
        error = file.string() + ": not a readable sound file (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels <= 0) {
        sf_close(f);
        error = file.string() + ": the sound file holds no sound";
        return nullptr;
    }
    if (!samples) {
        sf_close(f);
        auto clip = std::make_shared<AudioClip>();
        clip->name = file.stem().string();
        clip->sample_rate = info.samplerate;
        clip->channels = info.channels == 1 ? 1 : 2;
        clip->length = static_cast<double>(info.frames) / info.samplerate;
        return clip;
    }
    std::vector<int16_t> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_short(f, all.data(), info.frames);
    sf_close(f);
    if (got <= 0) {
        error = file.string() + ": the sound file cannot be decoded";
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = file.stem().string();
    clip->sample_rate = info.samplerate;
    const auto frames = static_cast<size_t>(got);
    const auto in_channels = static_cast<size_t>(info.channels);
    // The output plays mono (placed in space) or stereo; further channels are left out.
    clip->channels = info.channels == 1 ? 1 : 2;
    if (in_channels <= 2) {
        all.resize(frames * in_channels);
        clip->samples = std::move(all);
    } else {
        clip->samples.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            clip->samples[2 * i] = all[i * in_channels];
            clip->samples[2 * i + 1] = all[i * in_channels + 1];
        }
    }
    clip->length = static_cast<double>(frames) / info.samplerate;
    return clip;
}
}  // namespace

std::shared_ptr<AudioClip> read_audio_clip(const std::filesystem::path& file, std::string& error, bool samples) {
    if (file.extension() == ".json") return read_length_only(file, error);
    return read_sound_file(file, error, samples);
}

std::shared_ptr<const AudioClip> AssetTraits<AudioClip>::load(const std::filesystem::path& file, std::string& error) {
    return read_audio_clip(file, error);
}

bool decode(const nlohmann::json& j, Asset<AudioClip>& out, DecodeContext& ctx) {
    if (!detail::decode_asset_name(j, out.name, ctx)) return false;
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
    started_frame_ = detail::audio_frame();
    ++play_count_;
    if (Audio* a = detail::services().audio; a && active_) a->source_started(*this);
}

void AudioSource::stop() {
    playing_ = false;
    position_ = 0;
    if (Audio* a = detail::services().audio) a->source_stopped(*this);
}

void AudioSource::on_activated() {
    if (Audio* a = detail::services().audio) {
        a->add(*this);
        active_ = true;
    }
    if (play_on_create) play();
}

void AudioSource::on_deactivated() {
    stop();
    if (Audio* a = detail::services().audio; a && active_) a->remove(*this);
    active_ = false;
}

}  // namespace rt
