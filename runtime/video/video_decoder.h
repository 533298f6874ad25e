// Decoding a video clip's pictures on a worker thread into a small queue of frames, for the
// video player (runtime/components/video_player.h). Internal to the runtime.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/video/video_clip.h"

namespace rt {

/// One decoding of one clip. The worker decodes ahead, in order, into `slots` frames; the main
/// thread moves the shown frame on with advance() and reads its pixels while it holds it (the
/// worker never writes a frame that is queued or shown). Every call is for the main thread.
class VideoDecoder {
public:
    static constexpr int slots = 4;  // the shown frame, and up to three decoded ahead

    /// Starts the worker: it opens the file, decodes the sound, then the pictures. `looping`
    /// goes on from the start at the end, the clip's times running on past its length.
    VideoDecoder(std::shared_ptr<const VideoClip> clip, bool looping);
    /// Stops and joins the worker.
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// Whether the first picture and the sound are decoded, or the decoding failed. With `wait`,
    /// blocks until one of them is so.
    bool ready(bool wait);
    /// Once ready: why the clip cannot be played, empty when it can.
    const std::string& failure() const { return failure_; }
    /// Once ready: the clip's sound, null when it has none.
    const std::shared_ptr<const AudioClip>& sound() const { return sound_; }
    /// Once ready: a problem with the sound alone (the pictures play without it), else empty.
    const std::string& sound_problem() const { return sound_problem_; }

    /// Shows the last picture due at `seconds` of play. With `wait`, waits until the worker has
    /// decoded far enough to know which that is, so the same time always shows the same picture;
    /// without, takes what is decoded so far and never blocks for long.
    void advance(double seconds, bool wait);
    /// Decodes again from the start; the shown picture stays until the first new one is due.
    void restart();
    /// Whether the worker goes on from the start at the end of the clip; takes effect there.
    void set_looping(bool looping);

    /// The shown picture: width * height * 4 bytes of RGBA, the bottom row first (as GL reads
    /// textures); null before the first.
    const uint8_t* picture() const { return shown_ < 0 ? nullptr : frames_[static_cast<size_t>(shown_)].rgba.data(); }
    /// Changes whenever the shown picture does.
    uint64_t picture_serial() const { return serial_; }
    /// Seconds of play at which the pictures end early because the stream broke; infinity while
    /// it has not.
    double broken_at() const { return broken_at_seen_; }
    /// A message about the break, given once.
    bool take_break_message(std::string& message);

private:
    enum class Slot : uint8_t { free, decoding, queued, shown };
    struct Frame {
        std::vector<uint8_t> rgba;
        double time = 0;  // seconds of play at which it is due
    };

    void run();
    int take_free_slot();  // with the lock held; -1 when none

    std::shared_ptr<const VideoClip> clip_;
    std::array<Frame, slots> frames_;
    std::array<Slot, slots> state_{};
    std::array<int, slots> queue_{};  // queued slots in time order, a ring
    int queue_head_ = 0, queue_count_ = 0;
    int shown_ = -1;
    uint64_t serial_ = 0;
    double broken_at_seen_ = std::numeric_limits<double>::infinity();  // broken_at_ as advance() last saw it

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread worker_;
    // Shared with the worker, under mutex_.
    bool stop_ = false;
    bool looping_ = false;
    bool prepared_ = false;  // the first picture is queued, or preparing failed
    bool ended_ = false;     // no more pictures in this pass (end of a clip that does not loop, or a break)
    uint64_t generation_ = 0;  // restarts asked for
    double broken_at_ = std::numeric_limits<double>::infinity();
    std::string failure_, sound_problem_, break_message_;
    std::shared_ptr<const AudioClip> sound_;
};

}  // namespace rt
