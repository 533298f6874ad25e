// Video clips: the asset a video player plays, a real video file in content/video/.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/scene/resources.h"

namespace rt {

struct AudioClip;

/// A video clip asset: content/video/NAME.mp4 (any file FFmpeg reads with a video stream; the
/// game's own are H.264 with AAC sound, see docs/video.md). Loading checks that the file is a
/// whole, decodable video: its first picture is decoded, and a file whose index reaches past
/// its end is refused as cut off.
struct VideoClip {
    std::string name;
    std::filesystem::path file;
    int width = 0, height = 0;  // pixels
    double frame_rate = 0;      // frames per second, as the file states it
    double length = 0;          // seconds
    bool has_sound = false;

    /// The clip's sound as one stereo 48 kHz audio clip, decoded on first use (from any thread;
    /// later calls share it). Null when the clip has no sound or it cannot be decoded, with
    /// `error` set in the second case.
    std::shared_ptr<const AudioClip> sound(std::string& error) const;

private:
    mutable std::once_flag sound_once_;
    mutable std::shared_ptr<const AudioClip> sound_;
    mutable std::string sound_error_;
};

template <>
struct AssetTraits<VideoClip> {
    static constexpr std::string_view kind = "video clip", folder = "video", extension = ".mp4";
    static std::shared_ptr<const VideoClip> load(const std::filesystem::path& file, std::string& error);
};

/// Reads and checks a video file as the asset loader does; for tools and tests.
std::shared_ptr<VideoClip> read_video_clip(const std::filesystem::path& file, std::string& error);

}  // namespace rt
