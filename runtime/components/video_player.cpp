/*
 * Plays a clip by game time: play() notes when the clip started, and position and end are worked
 * out from that, so nothing counts frames. update() drives the rest: it waits until the decoder is
 * ready, starts a play asked for earlier, then moves the decoder on and renumbers the picture when
 * it has changed. Players share a table whose index forms the texture name, which leads
 * find_video_player from a name back to its player.
 */
#include "runtime/components/video_player.h"

#include <cmath>
#include <vector>

#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "runtime/time/clock.h"
#include "runtime/video/video_decoder.h"

namespace rt {

namespace {

constexpr std::string_view texture_prefix = "#video/";

// Every player, by the number in its texture name; null where one has gone. Main thread only.
std::vector<VideoPlayer*>& players() {
    static std::vector<VideoPlayer*> table;
    return table;
}

uint64_t next_picture_serial() {
    static uint64_t serial = 0;
    return ++serial;
}

}  // namespace

// Takes the lowest free slot, so the table grows only when none is free: with slots 0 and 2 in
// use, the new player gets 1.
VideoPlayer::VideoPlayer() {
    auto& table = players();
    for (size_t i = 0; i < table.size() && slot_ < 0; ++i)
        if (!table[i]) slot_ = static_cast<int>(i);
    if (slot_ < 0) {
        slot_ = static_cast<int>(table.size());
        table.push_back(nullptr);
    }
    table[static_cast<size_t>(slot_)] = this;
    texture_name_ = std::string(texture_prefix) + std::to_string(slot_);
}

VideoPlayer::~VideoPlayer() {
    players()[static_cast<size_t>(slot_)] = nullptr;
    if (audio_output && playing_) audio_output->stop();
}

void VideoPlayer::prepare() {
    if (decoder_ || !clip) return;
    decoder_ = std::make_unique<VideoDecoder>(clip.data, looping);
}

void VideoPlayer::play() {
    if (!clip || is_playing()) return;
    if (!prepared_) {
        prepare();
        play_pending_ = true;
        return;
    }
    start_playing();
}

void VideoPlayer::start_playing() {
    play_pending_ = false;
    decoder_->set_looping(looping);
    // Only a replay has to rewind; at the first play the decoder is still at the start.
    if (played_) decoder_->restart();
    played_ = true;
    playing_ = true;
    play_start_ = rt::time().game_time();
    if (audio_output && decoder_->sound()) {
        audio_output->clip = Asset<AudioClip>{decoder_->sound()->name, decoder_->sound()};
        audio_output->loop = looping;
        audio_output->play();
    }
}

void VideoPlayer::stop() {
    play_pending_ = false;
    if (!playing_) return;
    playing_ = false;
    // The source is stopped only while it still holds this video's sound; another clip put there
    // since goes on playing.
    if (audio_output && decoder_ && audio_output->clip.data == decoder_->sound()) audio_output->stop();
}

double VideoPlayer::seconds_of_play() const { return rt::time().game_time() - play_start_; }

double VideoPlayer::end_of_play() const {
    if (!decoder_) return 0;
    if (looping) return decoder_->broken_at();
    // A 10 second clip whose stream broke at 4 ends at 4.
    return std::min(clip->length, decoder_->broken_at());
}

bool VideoPlayer::is_playing() const { return playing_ && clip && seconds_of_play() < end_of_play(); }

double VideoPlayer::time() const {
    if (!is_playing()) return 0;
    const double t = seconds_of_play();
    return looping ? std::fmod(t, clip->length) : t;
}

void VideoPlayer::update(bool wait) {
    if (!decoder_) return;
    if (!prepared_) {
        if (!decoder_->ready(wait)) return;
        if (!decoder_->failure().empty()) {
            if (!failure_logged_)
                log_error("video clip '", clip.name, "' cannot be played: ", decoder_->failure());
            // prepared_ stays false after a failure, so later updates come through here again and
            // the flag keeps the log to one line.
            failure_logged_ = true;
            return;
        }
        if (!decoder_->sound_problem().empty())
            log_warning("video clip '", clip.name, "' plays without its sound: ", decoder_->sound_problem());
        prepared_ = true;
        // The first picture shows as soon as it is there, before the clip plays (a paused player).
        decoder_->advance(0, wait);
        if (play_pending_) start_playing();
    } else if (playing_) {
        decoder_->advance(seconds_of_play(), wait);
        // Cleared after the advance, so the decoder is still moved on in the frame that passes the
        // end.
        if (!looping && !is_playing()) playing_ = false;
    }
    if (decoder_->picture_serial() != decoder_serial_) {
        decoder_serial_ = decoder_->picture_serial();
        picture_serial_ = next_picture_serial();
    }
    std::string message;
    if (decoder_->take_break_message(message)) log_warning("video clip '", clip.name, "': ", message);
}

const uint8_t* VideoPlayer::picture(uint64_t& serial) const {
    serial = picture_serial_;
    return decoder_ ? decoder_->picture() : nullptr;
}

void update_video_players(bool wait) {
    for (VideoPlayer* p : players())
        if (p && p->object().active_in_hierarchy()) p->update(wait);
}

const VideoPlayer* find_video_player(std::string_view name) {
    if (!name.starts_with(texture_prefix)) return nullptr;
    size_t slot = 0;
    for (char c : name.substr(texture_prefix.size())) {
        if (c < '0' || c > '9') return nullptr;
        slot = slot * 10 + static_cast<size_t>(c - '0');
    }
    const auto& table = players();
    // A number past the table gives null, and so does the slot of a destroyed player until a new
    // one takes it over.
    return slot < table.size() ? table[slot] : nullptr;
}

}  // namespace rt
