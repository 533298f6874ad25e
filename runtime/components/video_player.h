// A video player: prepares a clip, plays it out over game time, and reports its state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/object/component.h"
#include "runtime/scene/resources.h"

namespace rt {

/// The longest video clip, in seconds (an hour).
inline constexpr double max_video_seconds = 3600;

/// A video clip asset: content/video/<name>.json, giving the clip's length in seconds (more
/// than 0, at most max_video_seconds).
struct VideoClip {
    std::string name;
    double length = 0;
};
template <>
struct AssetTraits<VideoClip> {
    static constexpr std::string_view kind = "video clip", folder = "video", extension = ".json";
    static std::shared_ptr<const VideoClip> load(const std::filesystem::path& file, std::string& error);
};

class VideoPlayer : public Component {
public:
    Asset<VideoClip> clip;
    bool looping = false;

    /// Starts preparing the clip; `is_prepared` turns true on a later frame.
    void prepare();
    /// A clip is set and its preparation has finished.
    bool is_prepared() const;
    /// Plays from the start, preparing first if needed; does nothing while already playing.
    void play();
    /// Stops and rewinds.
    void stop();
    /// Playing and not yet at the end of a clip that does not loop.
    bool is_playing() const;
    /// Seconds into the clip.
    double time() const;

private:
    bool prepare_asked_ = false;
    uint64_t prepare_frame_ = 0;  // frame in which preparation was asked for
    bool playing_ = false;
    double play_start_ = 0;  // game time at which the clip's start would have played
};

}  // namespace rt
