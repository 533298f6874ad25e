/*
 * Encodes RGBA pictures and stereo float sound into an MP4 file with H.264 and AAC. open() sets up
 * the encoders, the conversion and the container; write_frame() and write_sound() feed them, and
 * encode() hands the finished packets to the muxer. close() flushes what the encoders hold, writes
 * the trailer and moves the part file to its final name. All of this lives in one State object,
 * whose header_written flag lets the writing calls through only after a complete open(). A writer
 * destroyed without a successful close() deletes its part file.
 */
#include "runtime/video/video_writer.h"

#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "runtime/video/ffmpeg.h"

namespace rt {

// Owns every FFmpeg object of one output file. Members still null are fine for the destructor, so
// open() can return at any step without freeing anything itself.
struct VideoWriter::State {
    VideoWriterSettings settings;
    std::filesystem::path file, part;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* sound_stream = nullptr;
    SwsContext* to_yuv = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* samples = nullptr;
    AVPacket* packet = nullptr;
    std::vector<float> pending;  // stereo sound not yet a whole encoder frame
    // Also the timestamp of the next picture, as the video time base is one frame.
    int64_t frames = 0;
    int64_t sound_written = 0;  // sample frames sent to the encoder
    bool header_written = false;

    ~State() {
        sws_freeContext(to_yuv);
        av_frame_free(&picture);
        av_frame_free(&samples);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        if (format) {
            // The output must be closed before the context that points to it is freed. After a
            // successful close() it is already null.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool fail(int code, const std::string& what, std::string& error) const {
        error = part.string() + ": " + what + ": " + ffmpeg_error(code);
        return false;
    }

    // Sends one frame (null flushes) and writes every packet the encoder gives back.
    bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) return fail(r, "cannot encode", error);
        for (;;) {
            r = avcodec_receive_packet(codec, packet);
            // Both codes are normal ends: EAGAIN means the encoder wants more input before it
            // gives a packet, and EOF that a flush is complete.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail(r, "cannot encode", error);
            // Every picture lasts one frame, the last one too: the file's length is whole frames.
            if (codec == video && packet->duration == 0) packet->duration = 1;
            // The muxer may choose its own time base when the header is written, so the stream's
            // value is read here each time. At 30 frames per second and a stream base of 1/15360,
            // picture 2 gets the timestamp 1024.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so it can be
            // reused without an unref.
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) return fail(r, "cannot write", error);
        }
    }

    // Encodes the first `count` sample frames of `pending` and removes them. The caller makes sure
    // that 2 * count values are there and that `count` is no more than the encoder's frame size,
    // which the buffer was made for.
    bool encode_sound_frame(int count, std::string& error) {
        // The encoder may still hold a reference to the last buffer; this gives a fresh one in
        // that case, so the samples it holds are not overwritten.
        int r = av_frame_make_writable(samples);
        if (r < 0) return fail(r, "cannot encode the sound", error);
        samples->nb_samples = count;
        auto* left = reinterpret_cast<float*>(samples->data[0]);
        auto* right = reinterpret_cast<float*>(samples->data[1]);
        // `pending` alternates left and right, while the encoder takes each channel in its own
        // plane.
        for (int i = 0; i < count; ++i) {
            left[i] = pending[2 * static_cast<size_t>(i)];
            right[i] = pending[2 * static_cast<size_t>(i) + 1];
        }
        pending.erase(pending.begin(), pending.begin() + 2 * count);
        // Counted in samples, to match the time base of 1 / sample_rate: after one frame of 1024
        // the next starts at 1024.
        samples->pts = sound_written;
        sound_written += count;
        return encode(sound, sound_stream, samples, error);
    }
};

VideoWriter::VideoWriter() = default;

// The path is copied first because the reset destroys it, and the reset closes the file before it
// is removed. After a successful close() there is no state, so the finished video is left alone.
// The error code is ignored, as the part file may not exist yet.
VideoWriter::~VideoWriter() {
    if (!s_) return;
    const std::filesystem::path part = s_->part;
    s_.reset();
    std::error_code ec;
    std::filesystem::remove(part, ec);
}

int64_t VideoWriter::frames() const { return s_ ? s_->frames : 0; }

// Starts with a new State, dropping any earlier one. After a failure the state stays but has no
// header written, so the other calls refuse to work and the destructor cleans up.
bool VideoWriter::open(const std::filesystem::path& file, const VideoWriterSettings& settings, std::string& error) {
    quiet_ffmpeg();
    s_ = std::make_unique<State>();
    State& s = *s_;
    s.settings = settings;
    s.file = file;
    // Written beside the file under this process's own name, then moved into place: two builds
    // filming the same clip at once each finish a whole file.
    s.part = file;
    s.part += ".part-" + std::to_string(::getpid());
    // The encoder's 4:2:0 format stores colour at half the width and height, hence the even sizes.
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2 ||
        settings.frame_rate < 1) {
        error = file.string() + ": a video needs an even width and height and a frame rate of at least 1";
        return false;
    }
    int r = avformat_alloc_output_context2(&s.format, nullptr, "mp4", s.part.c_str());
    if (r < 0) return s.fail(r, "cannot make an MP4 file", error);
    s.format->flags |= AVFMT_FLAG_BITEXACT;  // no library version in the file

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) {
        error = "FFmpeg's libavcodec has no libx264 encoder (install Debian's libavcodec59 through scripts/deps)";
        return false;
    }
    s.video = avcodec_alloc_context3(h264);
    s.video->width = settings.width;
    s.video->height = settings.height;
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so timestamps are plain picture numbers.
    s.video->time_base = AVRational{1, settings.frame_rate};
    s.video->framerate = AVRational{settings.frame_rate, 1};
    s.video->gop_size = 2 * settings.frame_rate;  // a key frame every 2 s, so seeking stays cheap
    s.video->thread_count = 1;                    // one thread: x264 is only bit-exact that way
    s.video->flags |= AV_CODEC_FLAG_BITEXACT;
    // MP4 keeps the codec's parameter sets in the file header and not in the stream. The encoder
    // must be told so before it is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", settings.preset, 0);
    av_dict_set_int(&options, "crf", settings.quality, 0);
    r = avcodec_open2(s.video, h264, &options);
    // Opening takes out the options it used; whatever is left is freed here, also when opening
    // failed.
    av_dict_free(&options);
    if (r < 0) return s.fail(r, "cannot open the H.264 encoder", error);
    s.video_stream = avformat_new_stream(s.format, nullptr);
    s.video_stream->time_base = s.video->time_base;
    // Copied only after opening, since the encoder fills in its header data then.
    avcodec_parameters_from_context(s.video_stream->codecpar, s.video);

    if (settings.sound) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) {
            error = "FFmpeg's libavcodec has no AAC encoder";
            return false;
        }
        s.sound = avcodec_alloc_context3(aac);
        s.sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        s.sound->sample_rate = settings.sample_rate;
        av_channel_layout_default(&s.sound->ch_layout, 2);
        s.sound->bit_rate = 160000;
        s.sound->time_base = AVRational{1, settings.sample_rate};
        s.sound->flags |= AV_CODEC_FLAG_BITEXACT;
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(s.sound, aac, nullptr);
        if (r < 0) return s.fail(r, "cannot open the AAC encoder", error);
        s.sound_stream = avformat_new_stream(s.format, nullptr);
        s.sound_stream->time_base = s.sound->time_base;
        avcodec_parameters_from_context(s.sound_stream->codecpar, s.sound);
        s.samples = av_frame_alloc();
        s.samples->format = AV_SAMPLE_FMT_FLTP;
        s.samples->sample_rate = settings.sample_rate;
        av_channel_layout_copy(&s.samples->ch_layout, &s.sound->ch_layout);
        // The encoder states its frame size only once it is open; the buffer holds exactly one
        // such frame.
        s.samples->nb_samples = s.sound->frame_size;
        r = av_frame_get_buffer(s.samples, 0);
        if (r < 0) return s.fail(r, "cannot make the sound buffer", error);
    }

    s.picture = av_frame_alloc();
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = settings.width;
    s.picture->height = settings.height;
    r = av_frame_get_buffer(s.picture, 0);
    if (r < 0) return s.fail(r, "cannot make the picture buffer", error);
    // Exact rounding and no CPU-specific shortcuts: the same pixels on every machine.
    s.to_yuv = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height,
                              AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr,
                              nullptr);
    s.packet = av_packet_alloc();
    if (!s.to_yuv || !s.packet) {
        error = "cannot set up the picture conversion";
        return false;
    }

    // Nothing is on disk before this line, so a missing encoder or a bad setting leaves no part
    // file behind.
    r = avio_open(&s.format->pb, s.part.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return s.fail(r, "cannot write the file", error);
    options = nullptr;
    // Has the muxer move the index to the front when the trailer is written, so playback can begin
    // before the whole file is there.
    if (settings.index_first) av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (r < 0) return s.fail(r, "cannot write the file's header", error);
    s.header_written = true;
    return true;
}

// `rgba` must hold width * height * 4 bytes without padding between rows. The first row becomes
// the top of the picture, as nothing is flipped here.
bool VideoWriter::write_frame(const uint8_t* rgba, std::string& error) {
    if (!s_ || !s_->header_written) {
        error = "the video file is not open";
        return false;
    }
    State& s = *s_;
    // The encoder can keep references to earlier pictures while it looks ahead, so the buffer is
    // replaced if it is still in use.
    int r = av_frame_make_writable(s.picture);
    if (r < 0) return s.fail(r, "cannot encode a picture", error);
    const uint8_t* source[1] = {rgba};
    const int stride[1] = {s.settings.width * 4};
    sws_scale(s.to_yuv, source, stride, 0, s.settings.height, s.picture->data, s.picture->linesize);
    s.picture->pts = s.frames++;
    return s.encode(s.video, s.video_stream, s.picture, error);
}

// Takes any number of interleaved left and right pairs, as the encoder's fixed frame size is met
// by collecting them in `pending`. With frames of 1024, a call with 1500 pairs encodes one frame
// and keeps 476 for later.
bool VideoWriter::write_sound(std::span<const float> stereo, std::string& error) {
    if (!s_ || !s_->header_written) {
        error = "the video file is not open";
        return false;
    }
    State& s = *s_;
    // A video made without sound accepts the samples and drops them, so callers need not ask
    // first.
    if (!s.sound) return true;
    s.pending.insert(s.pending.end(), stereo.begin(), stereo.end());
    const auto frame = static_cast<size_t>(s.sound->frame_size);
    while (s.pending.size() / 2 >= frame)
        if (!s.encode_sound_frame(static_cast<int>(frame), error)) return false;
    return true;
}

// The order matters: the remaining sound, then both encoders' held packets, then the trailer,
// which closes the index and allows no more packets. On failure the state is kept, so the
// destructor still removes the part file.
bool VideoWriter::close(std::string& error) {
    if (!s_ || !s_->header_written) {
        error = "the video file is not open";
        return false;
    }
    State& s = *s_;
    // The last frame may be shorter than the others; AAC accepts this only at the end of the
    // stream.
    if (s.sound && !s.pending.empty() && !s.encode_sound_frame(static_cast<int>(s.pending.size() / 2), error))
        return false;
    if (!s.encode(s.video, s.video_stream, nullptr, error)) return false;
    if (s.sound && !s.encode(s.sound, s.sound_stream, nullptr, error)) return false;
    int r = av_write_trailer(s.format);
    if (r < 0) return s.fail(r, "cannot finish the file", error);
    // Closing writes out buffered bytes and can fail, for instance on a full disk, so it is
    // checked before the file gets its final name.
    r = avio_closep(&s.format->pb);
    if (r < 0) return s.fail(r, "cannot finish the file", error);
    std::error_code ec;
    // Both names are in the same folder, so the rename replaces an older file in one step and
    // readers do not see a half-written one.
    std::filesystem::rename(s.part, s.file, ec);
    if (ec) {
        error = "cannot move " + s.part.string() + " to " + s.file.string() + ": " + ec.message();
        return false;
    }
    // Without a state the destructor has nothing to delete, and further writes are refused until
    // the next open().
    s_.reset();
    return true;
}

}  // namespace rt
