#include "runtime/components/video_player.h"

#include <cmath>

#include "runtime/scene/json_file.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"

namespace rt {

std::shared_ptr<const VideoClip> AssetTraits<VideoClip>::load(const std::filesystem::path& file, std::string& error) {
    auto doc = read_json_file(file, error);
    if (!doc) return nullptr;
    const auto length = doc->is_object() ? doc->find("length") : doc->end();
    if (length == doc->end() || !length->is_number() || !(length->get<double>() > 0) ||
        length->get<double>() > max_video_seconds) {
        error = file.string() + ": a video clip needs \"length\": its length in seconds, more than 0 and at most " +
                std::to_string(static_cast<int>(max_video_seconds));
        return nullptr;
    }
    auto clip = std::make_shared<VideoClip>();
    clip->name = file.stem().string();
    clip->length = length->get<double>();
    return clip;
}

void VideoPlayer::prepare() {
    if (prepare_asked_) return;
    prepare_asked_ = true;
    prepare_frame_ = rt::time().frame_count();
}

bool VideoPlayer::is_prepared() const {
    return clip && prepare_asked_ && rt::time().frame_count() > prepare_frame_;
}

void VideoPlayer::play() {
    if (!clip) return;
    prepare();
    if (playing_ && is_playing()) return;
    playing_ = true;
    play_start_ = rt::time().game_time();
}

void VideoPlayer::stop() { playing_ = false; }

bool VideoPlayer::is_playing() const {
    if (!playing_ || !clip) return false;
    return looping || rt::time().game_time() - play_start_ < clip->length;
}

double VideoPlayer::time() const {
    if (!is_playing()) return 0;
    double t = rt::time().game_time() - play_start_;
    return looping ? std::fmod(t, clip->length) : t;
}

}  // namespace rt
