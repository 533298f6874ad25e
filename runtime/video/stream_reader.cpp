/*
 * Reads the pictures of a video file one at a time through FFmpeg and turns each into RGBA pixels.
 * open() must succeed first: it picks the video stream and sets up the decoder that the other
 * reader methods rely on. next() then moves packets from demuxer to decoder until frame_ holds a
 * picture, whose time frame_seconds() reports. rewind() returns both to the start, so that next()
 * can run again after the end. PictureConverter is separate and takes any decoded frame.
 */
#include "runtime/video/stream_reader.h"

#include <system_error>

namespace rt {

PictureStreamReader::PictureStreamReader() : packet_(av_packet_alloc()), frame_(av_frame_alloc()) {}

// stream_ is not freed here because it points into format_, which owns it. These FFmpeg calls
// accept null, so a reader whose open() stopped halfway is cleaned up here too.
PictureStreamReader::~PictureStreamReader() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
}

bool PictureStreamReader::open(const std::filesystem::path& file, std::string& error) {
    quiet_ffmpeg();
    const std::string name = file.string();
    int r = avformat_open_input(&format_, name.c_str(), nullptr, nullptr);
    if (r < 0) {
        error = name + " is not a readable video file (" + ffmpeg_error(r) + "; a file cut off before its index "
                       "cannot be read either)";
        return false;
    }
    r = avformat_find_stream_info(format_, nullptr);
    if (r < 0) {
        error = name + " is not a readable video file (" + ffmpeg_error(r) + ")";
        return false;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        error = name + (index == AVERROR_DECODER_NOT_FOUND ? " has a video stream that FFmpeg cannot decode"
                                                           : " has no video stream");
        return false;
    }
    stream_ = format_->streams[index];
    // Only the pictures are read here: the demuxer drops every other stream's packets.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;

    // A file cut off after its index (written first) still opens: its index tells.
    std::error_code ec;
    // If the size cannot be read, the check is skipped and the file is still accepted.
    const auto size = static_cast<int64_t>(std::filesystem::file_size(file, ec));
    if (!ec) {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const int n = avformat_index_get_entries_count(format_->streams[i]);
            const AVIndexEntry* last = n > 0 ? avformat_index_get_entry(format_->streams[i], n - 1) : nullptr;
            // An index whose last entry is at byte 9000 with size 1500 needs 10500 bytes, so a
            // file of 10000 is refused. Streams without index entries are passed over.
            if (last && last->pos + last->size > size) {
                error = name + " is cut off: its index needs " + std::to_string(last->pos + last->size) +
                        " bytes, the file has " + std::to_string(size);
                return false;
            }
        }
    }

    decoder_ = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder_, stream_->codecpar);
    decoder_->thread_count = 1;  // the worker is the decoding thread
    r = avcodec_open2(decoder_, codec, nullptr);
    if (r < 0) {
        error = name + ": the " + codec->name + " decoder does not open (" + ffmpeg_error(r) + ")";
        return false;
    }
    // Both the zero point for frame_seconds() and the target of rewind(), since a stream's first
    // timestamp need not be 0.
    start_pts_ = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    if (decoder_->width < 1 || decoder_->height < 1) {
        error = name + " has a video stream without a picture size";
        return false;
    }
    return true;
}

// Asks the decoder before reading on, because one packet may yield several pictures or none yet.
// Each call reuses frame_, so a picture must be used before the next call.
PictureStreamReader::Result PictureStreamReader::next(std::string& error) {
    for (;;) {
        int r = avcodec_receive_frame(decoder_, frame_);
        if (r == 0) return Result::picture;
        if (r == AVERROR_EOF) return Result::end;
        if (r != AVERROR(EAGAIN)) {
            error = "a picture cannot be decoded (" + ffmpeg_error(r) + ")";
            return Result::broken;
        }
        if (flushing_) return Result::end;
        r = av_read_frame(format_, packet_);
        if (r == AVERROR_EOF) {
            // The null packet tells the decoder that no more input comes, so it hands out the
            // pictures it still holds back; the end is reported after those.
            flushing_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (r < 0) {
            error = "the file cannot be read on (" + ffmpeg_error(r) + ")";
            return Result::broken;
        }
        if (packet_->stream_index != stream_->index) {
            av_packet_unref(packet_);
            continue;
        }
        r = avcodec_send_packet(decoder_, packet_);
        // The decoder keeps its own reference to the data, so the packet can be released whether
        // or not sending worked.
        av_packet_unref(packet_);
        if (r < 0 && r != AVERROR(EAGAIN)) {
            error = "a packet cannot be decoded (" + ffmpeg_error(r) + ")";
            return Result::broken;
        }
    }
}

bool PictureStreamReader::rewind(std::string& error) {
    const int r = av_seek_frame(format_, stream_->index, start_pts_, AVSEEK_FLAG_BACKWARD);
    if (r < 0) {
        error = "cannot go back to the start (" + ffmpeg_error(r) + ")";
        return false;
    }
    // A drained decoder accepts no packets until it is flushed; this also drops pictures left from
    // before the seek.
    avcodec_flush_buffers(decoder_);
    flushing_ = false;
    return true;
}

double PictureStreamReader::frame_seconds() const {
    int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame_->pts;
    if (pts == AV_NOPTS_VALUE) return 0;
    // With a time base of 1/90000 and a start of 3000, a timestamp of 6000 gives 3000 / 90000,
    // about 0.033 seconds.
    return static_cast<double>(pts - start_pts_) * av_q2d(stream_->time_base);
}

double PictureStreamReader::frame_rate() const {
    const AVRational r = stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0;
}

// The stream counts in its own time base, the container in microseconds: 5000000 there is 5
// seconds. An unknown duration is negative, so it fails both tests and gives 0.
double PictureStreamReader::length() const {
    if (stream_->duration > 0) return static_cast<double>(stream_->duration) * av_q2d(stream_->time_base);
    if (format_->duration > 0) return static_cast<double>(format_->duration) / AV_TIME_BASE;
    return 0;
}

bool PictureStreamReader::has_sound() const {
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
    return false;
}

PictureConverter::~PictureConverter() { sws_freeContext(sws_); }

void PictureConverter::convert(const AVFrame& frame, uint8_t* rgba) {
    // Reuses the context while size and format stay the same and replaces it when a frame differs.
    sws_ = sws_getCachedContext(sws_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                frame.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return;
    // Writing from the last row up with a negative stride turns the picture bottom row first.
    const int stride = frame.width * 4;
    // `rgba` must hold width * 4 * height bytes. For a 4 by 3 picture the stride is 16, so the
    // rows go to offsets 32, 16 and 0.
    uint8_t* rows[1] = {rgba + static_cast<ptrdiff_t>(stride) * (frame.height - 1)};
    const int strides[1] = {-stride};
    sws_scale(sws_, frame.data, frame.linesize, 0, frame.height, rows, strides);
}

}  // namespace rt
