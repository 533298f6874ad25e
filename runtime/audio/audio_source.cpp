#include "runtime/audio/audio_source.h"

#include "runtime/audio/audio.h"
#include "runtime/base/services.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/json_file.h"

namespace rt {

std::shared_ptr<const AudioClip> AssetTraits<AudioClip>::load(const std::filesystem::path& file, std::string& error) {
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

AudioSource::~AudioSource() {
    if (Audio* a = detail::services().audio; a && active_) a->remove(*this);
}

void AudioSource::play() {
    if (!clip || !object().active_in_hierarchy()) return;
    playing_ = true;
    position_ = 0;
    started_frame_ = detail::audio_frame();
    ++play_count_;
}

void AudioSource::stop() {
    playing_ = false;
    position_ = 0;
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
