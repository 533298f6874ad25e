// Reading the picture stream of a video file frame by frame (FFmpeg's demuxer and decoder), for
// the clip loader and the decoder's worker. Internal to the runtime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/video/ffmpeg.h"

namespace rt {

class PictureStreamReader {
public:
    PictureStreamReader();
    ~PictureStreamReader();
    PictureStreamReader(const PictureStreamReader&) = delete;
    PictureStreamReader& operator=(const PictureStreamReader&) = delete;

    /// Opens `file` and the decoder of its best video stream. False with `error` saying why: not
    /// readable, not a video, no decoder for it, or cut off (its index reaches past the end).
    bool open(const std::filesystem::path& file, std::string& error);

    enum class Result { picture, end, broken };
    /// Decodes the next picture into `frame()`. `broken` (with `error` set) when a packet cannot
    /// be read or decoded before the stream's end.
    Result next(std::string& error);
    /// Back to the first picture.
    bool rewind(std::string& error);

    /// The picture `next` gave, valid until the next call.
    const AVFrame* frame() const { return frame_; }
    /// Seconds of the picture `next` gave, from the stream's start.
    double frame_seconds() const;

    int width() const { return decoder_ ? decoder_->width : 0; }
    int height() const { return decoder_ ? decoder_->height : 0; }
    double frame_rate() const;
    /// The stream's length in seconds, from the container.
    double length() const;
    /// Whether the file also has a sound stream.
    bool has_sound() const;

private:
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int64_t start_pts_ = 0;
    bool flushing_ = false;  // the file is read to its end; the decoder gives what it still holds
};

/// Converts decoded pictures to RGBA, bottom row first, as GL reads textures.
class PictureConverter {
public:
    ~PictureConverter();
    void convert(const AVFrame& frame, uint8_t* rgba);

private:
    SwsContext* sws_ = nullptr;
};

}  // namespace rt
