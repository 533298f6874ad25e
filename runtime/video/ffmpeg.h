// FFmpeg's headers for the video subsystem's own files (game code never includes this), and the
// text of its error codes.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace rt {

inline std::string ffmpeg_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

/// FFmpeg's own log goes to stderr; the video subsystem says what went wrong itself, naming the
/// file, so only FFmpeg's fatal messages are let through.
inline void quiet_ffmpeg() { av_log_set_level(AV_LOG_FATAL); }

}  // namespace rt
