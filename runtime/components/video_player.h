// A video player: prepares a clip, plays its pictures into a texture over game time and its
// sound through an audio source, and reports its state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/object/component.h"
#include "runtime/scene/resources.h"
#include "runtime/video/video_clip.h"

namespace rt {

class VideoDecoder;

/// Decoding runs on a worker thread a few frames ahead; each frame the engine shows the
/// picture due at the clip's time (update_video_players). Headless runs on the simulated clock
/// wait for that picture, so a run shows the same picture at the same game time every time;
/// real-time runs never wait and show the latest one decoded.
///
/// A clip that cannot be played (its file went missing or is not a video) never becomes
/// prepared; the reason is logged once, naming the file. A stream that breaks off part-way ends
/// the video there, logged. The texture keeps the last picture shown after the end or a stop.
class VideoPlayer : public Component {
public:
    Asset<VideoClip> clip;
    bool looping = false;
    /// While it plays, shows its picture on its own object: on the object's raw image, or on a
    /// quad of the object's size when there is none. Off, the picture shows only where a raw
    /// image or material names texture_name().
    bool draws_on_object = true;
    /// Where the clip's sound plays: the source is given the sound as its clip when the video
    /// starts, and is stopped with it. None: the sound is not heard.
    Ref<AudioSource> audio_output;

    VideoPlayer();
    ~VideoPlayer() override;

    /// Starts preparing the clip (reading its first picture and its sound on the worker);
    /// `is_prepared` turns true at the end of a frame once that is done, at the earliest in the
    /// frame of the call. A second call, or one without a clip, does nothing.
    void prepare();
    /// A clip is set and its preparation has finished.
    bool is_prepared() const { return prepared_; }
    /// Plays from the start; before the clip is prepared, prepares it and plays once it is.
    /// Does nothing while already playing.
    void play();
    /// Stops and rewinds; the sound stops too.
    void stop();
    /// Playing and not yet at the end of a clip that does not loop (or where its stream broke).
    bool is_playing() const;
    /// Seconds into the clip; 0 when not playing.
    double time() const;
    /// The clip's length in seconds, 0 without a clip.
    double length() const { return clip ? clip->length : 0; }

    /// The name under which raw images and materials show this player's picture (as their
    /// `texture`); stable for the player's life.
    const std::string& texture_name() const { return texture_name_; }

    // --- Engine side ---
    /// Moves preparation and the shown picture on; `wait` as update_video_players.
    void update(bool wait);
    /// The shown picture for the renderer: RGBA, bottom row first, clip-sized; null before the
    /// first. `serial` changes whenever the picture does.
    const uint8_t* picture(uint64_t& serial) const;

private:
    void start_playing();
    double seconds_of_play() const;
    double end_of_play() const;

    std::unique_ptr<VideoDecoder> decoder_;
    std::string texture_name_;
    int slot_ = -1;              // in the table texture names point into
    uint64_t decoder_serial_ = 0;  // the decoder's picture serial at the last update
    uint64_t picture_serial_ = 0;  // unique among all players, so a reused name reads as changed
    bool prepared_ = false;
    bool failure_logged_ = false;
    bool play_pending_ = false;  // play() came before the clip was prepared
    bool playing_ = false;
    bool played_ = false;        // the decoder has moved on from the start
    double play_start_ = 0;      // game time at which the clip's start played
};

/// Moves every active video player on by one frame; the engine calls it once a frame in its
/// late phase, with `wait` when it runs on the simulated clock. Allocates nothing.
void update_video_players(bool wait);

/// The player whose texture_name() is `name`, or null (none, or it is gone).
const VideoPlayer* find_video_player(std::string_view name);

}  // namespace rt
