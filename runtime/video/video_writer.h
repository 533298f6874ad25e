// Writing video files: picture frames and stereo sound encoded into an MP4 file (H.264 and AAC)
// through FFmpeg, the same bytes on every run. The filming tool and the tests' fixture clips
// write with it; the game itself only reads video (video_clip.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace rt {

/// What a VideoWriter makes; every field has a default that suits the game's own videos.
struct VideoWriterSettings {
    int width = 1280, height = 720;  // even numbers
    int frame_rate = 30;             // frames per second
    bool sound = true;               // an AAC track; without it the file has pictures only
    int sample_rate = 48000;         // of the sound given to write_sound
    int quality = 23;                // x264's constant rate factor: lower is better and larger
    const char* preset = "veryfast"; // x264's speed preset
    /// Put the file's index in front, as players that stream a file want; the default writes
    /// it at the end, so a cut-off file cannot pass for a whole one.
    bool index_first = false;
};

/// Encodes one file. Frames and sound are written in time order by the caller, in any mix; the
/// file appears under its name only when close() succeeds (it is written to NAME.part first).
/// Deterministic: encoder and container are set for bit-exact output (one encoder thread, no
/// version or date stamps), so the same input gives the same file.
class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();  // without close(), the partial file is removed
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    /// False with `error` set when the encoders are missing or the file cannot be made.
    bool open(const std::filesystem::path& file, const VideoWriterSettings& settings, std::string& error);
    /// One picture: width * height * 4 bytes of RGBA, the top row first.
    bool write_frame(const uint8_t* rgba, std::string& error);
    /// Sound that follows what was written before: stereo interleaved floats (left, right, ...),
    /// -1 to 1. Ignored when the settings have no sound.
    bool write_sound(std::span<const float> stereo, std::string& error);
    /// Flushes the encoders, writes the index and moves the file into place.
    bool close(std::string& error);

    /// Frames written so far.
    int64_t frames() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace rt
