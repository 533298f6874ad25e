/*
 * Plays a clip's pictures through four frame buffers shared between a worker thread and the main
 * thread. Each slot goes from free to decoding to queued to shown and back to free; the worker
 * fills slots in time order and advance() takes them out when due. The mutex guards the slot
 * states and the queue, while pixels are written outside it because a decoding slot belongs to the
 * worker. One condition variable serves both directions, so each side rechecks its own condition
 * after waking. A restart raises a generation number, by which the worker recognises pictures of
 * the old pass and drops them.
 */
#include "runtime/video/video_decoder.h"

#include <cstdio>

#include "runtime/video/stream_reader.h"

namespace rt {

// The buffers are sized before the thread starts, as the worker writes into them without checking.
// A 1920 by 1080 clip takes 8294400 bytes per slot.
VideoDecoder::VideoDecoder(std::shared_ptr<const VideoClip> clip, bool looping)
    : clip_(std::move(clip)), looping_(looping) {
    const size_t bytes = static_cast<size_t>(clip_->width) * static_cast<size_t>(clip_->height) * 4;
    for (Frame& f : frames_) f.rgba.resize(bytes);
    worker_ = std::thread([this] { run(); });
}

VideoDecoder::~VideoDecoder() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and falling asleep. It looks at the flag only there, so the join can last as
        // long as the step in progress.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

bool VideoDecoder::ready(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) changed_.wait(lock, [this] { return prepared_; });
    return prepared_;
}

// Moves past every due picture and keeps the last. With pictures queued for 0, 0.04 and 0.08 s, a
// call for 0.09 shows the third and frees the first two.
void VideoDecoder::advance(double seconds, bool wait) {
    std::unique_lock lock(mutex_);
    bool freed = false;
    for (;;) {
        // A picture is due from its own time on; the microsecond absorbs the rounding of a game
        // time summed frame by frame, so a picture due exactly at a frame boundary shows there.
        while (queue_count_ > 0 &&
               frames_[static_cast<size_t>(queue_[static_cast<size_t>(queue_head_)])].time <= seconds + 1e-6) {
            // From here the worker may overwrite the old picture, so a pointer from picture() must
            // not be kept across this call.
            if (shown_ >= 0) state_[static_cast<size_t>(shown_)] = Slot::free;
            shown_ = queue_[static_cast<size_t>(queue_head_)];
            state_[static_cast<size_t>(shown_)] = Slot::shown;
            queue_head_ = (queue_head_ + 1) % slots;
            --queue_count_;
            ++serial_;
            freed = true;
        }
        // A queued picture not yet due means the shown one is right; so does the end of the stream.
        broken_at_seen_ = broken_at_;
        if (!wait || queue_count_ > 0 || ended_ || stop_) break;
        // The worker may be asleep for want of a free slot. Without this notice before waiting,
        // both threads could sleep for good.
        if (freed) {
            changed_.notify_all();
            freed = false;
        }
        changed_.wait(lock);
    }
    lock.unlock();
    if (freed) changed_.notify_all();
}

void VideoDecoder::restart() {
    {
        std::lock_guard lock(mutex_);
        // A picture being decoded right now still carries the old generation, so the worker will
        // discard it instead of queueing it.
        ++generation_;
        for (int i = 0; i < queue_count_; ++i)
            state_[static_cast<size_t>(queue_[static_cast<size_t>((queue_head_ + i) % slots)])] = Slot::free;
        queue_count_ = 0;
        // Cleared here and not by the worker, so that a waiting advance() right after this does
        // not stop at the old end.
        ended_ = false;
    }
    changed_.notify_all();
}

void VideoDecoder::set_looping(bool looping) {
    std::lock_guard lock(mutex_);
    looping_ = looping;
}

bool VideoDecoder::take_break_message(std::string& message) {
    std::lock_guard lock(mutex_);
    if (break_message_.empty()) return false;
    message = std::move(break_message_);
    break_message_.clear();
    return true;
}

// Finding and claiming are one step under the caller's lock; whoever gets a slot must queue it or
// set it free.
int VideoDecoder::take_free_slot() {
    for (int i = 0; i < slots; ++i) {
        if (state_[static_cast<size_t>(i)] == Slot::free) {
            state_[static_cast<size_t>(i)] = Slot::decoding;
            return i;
        }
    }
    return -1;
}

void VideoDecoder::run() {
    PictureStreamReader reader;
    PictureConverter converter;
    std::string error;
    const bool opened = reader.open(clip_->file, error);
    std::string sound_error;
    // The sound comes before the first picture, and prepared_ is set only later, so a true ready()
    // means the sound and failure texts no longer change.
    std::shared_ptr<const AudioClip> sound = opened ? clip_->sound(sound_error) : nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!opened) {
            failure_ = error;
            prepared_ = true;
        }
        sound_ = std::move(sound);
        sound_problem_ = sound_error;
    }
    if (!opened) {
        changed_.notify_all();
        return;
    }

    const double frame_seconds = clip_->frame_rate > 0 ? 1 / clip_->frame_rate : 1.0 / 30;
    uint64_t generation = 0;
    double loop_offset = 0;  // seconds of play before this pass through the clip
    double last_time = 0;    // of the last picture decoded
    bool any_in_pass = false;
    for (;;) {
        int slot = -1;
        bool rewind = false;
        {
            std::unique_lock lock(mutex_);
            // The condition also claims the slot, so the order of its tests matters: a stop or a
            // restart is seen before any slot is taken. Once ended_ is set, the worker sleeps here
            // until one of those two.
            changed_.wait(lock, [&] {
                return stop_ || generation_ != generation || (!ended_ && (slot = take_free_slot()) >= 0);
            });
            if (stop_) {
                if (slot >= 0) state_[static_cast<size_t>(slot)] = Slot::free;
                return;
            }
            if (generation_ != generation) {
                if (slot >= 0) state_[static_cast<size_t>(slot)] = Slot::free;
                generation = generation_;
                rewind = true;
                slot = -1;
            }
        }
        if (rewind) {
            loop_offset = 0;
            any_in_pass = false;
            if (!reader.rewind(error)) {
                std::lock_guard lock(mutex_);
                ended_ = true;
                broken_at_ = 0;
                break_message_ = clip_->file.string() + " cannot be played again: " + error;
                changed_.notify_all();
            }
            continue;
        }

        // Decoding runs without the lock, so advance() is not held up by it.
        PictureStreamReader::Result got = reader.next(error);
        bool looping = false;
        {
            std::lock_guard lock(mutex_);
            looping = looping_;
        }
        // A pass that gave no picture is not repeated, which would otherwise spin forever. Times
        // run on: in a 10 s clip, the picture at 0.04 s is due at 10.04 s in the second pass.
        if (got == PictureStreamReader::Result::end && looping && any_in_pass) {
            loop_offset += clip_->length;
            any_in_pass = false;
            got = reader.rewind(error) ? reader.next(error) : PictureStreamReader::Result::broken;
        }
        // A stream that stops short of the length its file gives has broken off.
        if (got == PictureStreamReader::Result::end && !looping && any_in_pass &&
            last_time + 1.5 * frame_seconds < clip_->length) {
            error = "the stream ends before the clip's length";
            got = PictureStreamReader::Result::broken;
        }
        // The slot buffers were sized from the clip, so a picture of another size must not reach
        // the converter.
        if (got == PictureStreamReader::Result::picture &&
            (reader.frame()->width != clip_->width || reader.frame()->height != clip_->height)) {
            error = "the picture size changes within the stream";
            got = PictureStreamReader::Result::broken;
        }
        if (got == PictureStreamReader::Result::picture) {
            Frame& f = frames_[static_cast<size_t>(slot)];
            converter.convert(*reader.frame(), f.rgba.data());
            f.time = loop_offset + reader.frame_seconds();
            last_time = f.time;
            any_in_pass = true;
        }

        {
            std::lock_guard lock(mutex_);
            // The generation is compared again because restart() may have run during the decoding.
            if (got == PictureStreamReader::Result::picture && generation_ == generation) {
                state_[static_cast<size_t>(slot)] = Slot::queued;
                // The free end of the ring: with head 3 and two queued, the slot goes to place 5 %
                // 4 = 1.
                queue_[static_cast<size_t>((queue_head_ + queue_count_) % slots)] = slot;
                ++queue_count_;
                prepared_ = true;
            } else {
                state_[static_cast<size_t>(slot)] = Slot::free;
            }
            if (got != PictureStreamReader::Result::picture && generation_ == generation) {
                ended_ = true;
                // Before the first picture the whole clip has failed; after it, the pictures shown
                // so far stand and only a break is reported.
                if (!prepared_) {
                    failure_ = clip_->file.string() + " holds no picture that can be decoded" +
                               (error.empty() ? "" : ": " + error);
                    prepared_ = true;
                } else if (got == PictureStreamReader::Result::broken) {
                    // The last picture still gets its full frame: at 25 frames per second, one at
                    // 3.96 s puts the break at 4.00 s.
                    broken_at_ = any_in_pass ? last_time + frame_seconds : loop_offset;
                    char at[32];
                    std::snprintf(at, sizeof at, "%.2f", broken_at_);
                    break_message_ = clip_->file.string() + " breaks off after " + at + " s: " + error +
                                     "; the video ends there";
                }
            }
        }
        changed_.notify_all();
    }
}

}  // namespace rt
