/*
 * Turns a video file into a VideoClip and, when asked, its sound stream into an AudioClip. Loading
 * decodes one picture as proof that the file works, then copies size, rate, length and the sound
 * flag; no picture is kept. The sound waits for the first sound() call, when decode_sound opens
 * the file again with its own demuxer and decodes the whole stream into memory. The clip keeps
 * that result and its error text, so later calls get the same answer.
 */
#include "runtime/video/video_clip.h"

#include <algorithm>
#include <vector>

#include "runtime/audio/audio_source.h"
#include "runtime/video/stream_reader.h"

namespace rt {

namespace {

constexpr int sound_rate = 48000;

// The best sound stream of `file`, decoded and resampled to stereo 16-bit at sound_rate.
std::shared_ptr<const AudioClip> decode_sound(const std::filesystem::path& file, const std::string& name,
                                              std::string& error) {
    // These handles start null so that the one cleanup block after run() can free them whichever
    // step failed; the FFmpeg free functions accept a pointer to null.
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->channels = 2;
    clip->sample_rate = sound_rate;
    // Returns false so that append and run can set the error and leave in one statement.
    auto fail = [&](const std::string& what, int code) {
        error = file.string() + ": the sound " + what + " (" + ffmpeg_error(code) + ")";
        return false;
    };
    // Resamples `in` (null flushes) and appends what comes out.
    auto append = [&](const AVFrame* in) {
        // This is an upper bound that includes what the resampler still holds, so the buffer is
        // grown to it and cut back afterwards. For example, 1024 samples at 44100 Hz become about
        // 1114 at 48000 Hz, which is 2228 stored values.
        const int room = swr_get_out_samples(resampler, in ? in->nb_samples : 0);
        if (room <= 0) return true;
        const size_t at = clip->samples.size();
        clip->samples.resize(at + 2 * static_cast<size_t>(room));
        // Interleaved 16-bit output has a single plane. The pointer is taken after the resize,
        // which may move the storage.
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(clip->samples.data() + at)};
        const int got = swr_convert(resampler, out, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                    in ? in->nb_samples : 0);
        if (got < 0) return fail("cannot be resampled", got);
        clip->samples.resize(at + 2 * static_cast<size_t>(got));
        return true;
    };
    auto run = [&]() {
        int r = avformat_open_input(&format, file.c_str(), nullptr, nullptr);
        if (r < 0) return fail("cannot be read", r);
        r = avformat_find_stream_info(format, nullptr);
        if (r < 0) return fail("cannot be read", r);
        const AVCodec* codec = nullptr;
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (index < 0 || !codec) return fail("has no decoder", index < 0 ? index : AVERROR_DECODER_NOT_FOUND);
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
        r = avcodec_open2(decoder, codec, nullptr);
        if (r < 0) return fail("decoder does not open", r);
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        // The input side is taken from the decoder, so it must be open by now.
        r = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, sound_rate, &decoder->ch_layout,
                                decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        if (r < 0 || (r = swr_init(resampler)) < 0) return fail("cannot be resampled", r);
        bool flushing = false;
        // Frames are drained first and a packet is read only when the decoder answers EAGAIN, its
        // way of asking for input.
        for (;;) {
            r = avcodec_receive_frame(decoder, frame);
            if (r == 0) {
                if (!append(frame)) return false;
                continue;
            }
            if (r == AVERROR_EOF) break;
            if (r != AVERROR(EAGAIN)) return fail("cannot be decoded", r);
            if (flushing) break;
            r = av_read_frame(format, packet);
            if (r == AVERROR_EOF) {
                flushing = true;
                // A null packet starts draining: the next receive calls give the frames still
                // held, then AVERROR_EOF, which ends the loop.
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (r < 0) return fail("cannot be read on", r);
            if (packet->stream_index == index) {
                r = avcodec_send_packet(decoder, packet);
                if (r < 0 && r != AVERROR(EAGAIN)) {
                    av_packet_unref(packet);
                    return fail("cannot be decoded", r);
                }
            }
            av_packet_unref(packet);
        }
        // Fetches the last samples, which the resampler held back for its filter.
        return append(nullptr);
    };
    const bool ok = run();
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    if (!ok) return nullptr;
    // Two values make one sample frame: 96000 values are 48000 frames, or 1 second.
    clip->length = static_cast<double>(clip->samples.size() / 2) / sound_rate;
    return clip;
}

}  // namespace

std::shared_ptr<VideoClip> read_video_clip(const std::filesystem::path& file, std::string& error) {
    PictureStreamReader reader;
    if (!reader.open(file, error)) return nullptr;
    std::string problem;
    if (reader.next(problem) != PictureStreamReader::Result::picture) {
        error = file.string() + " holds no picture that can be decoded" + (problem.empty() ? "" : ": " + problem);
        return nullptr;
    }
    auto clip = std::make_shared<VideoClip>();
    clip->name = file.stem().string();
    clip->file = file;
    clip->width = reader.width();
    clip->height = reader.height();
    clip->frame_rate = reader.frame_rate();
    clip->length = reader.length();
    clip->has_sound = reader.has_sound();
    // The decoder adds this length to picture times on each loop and measures early ends against
    // it, so zero is refused.
    if (clip->length <= 0) {
        error = file.string() + " does not say how long it is";
        return nullptr;
    }
    return clip;
}

std::shared_ptr<const VideoClip> AssetTraits<VideoClip>::load(const std::filesystem::path& file, std::string& error) {
    return read_video_clip(file, error);
}

std::shared_ptr<const AudioClip> VideoClip::sound(std::string& error) const {
    // Concurrent first callers block here until the decoding is done; after that both members are
    // only read. A failure is kept too and not tried again. Without a sound stream both stay
    // empty, giving null and no error.
    std::call_once(sound_once_, [this] {
        if (has_sound) sound_ = decode_sound(file, name + " (sound)", sound_error_);
    });
    error = sound_error_;
    return sound_;
}

}  // namespace rt
