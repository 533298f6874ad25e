// The tutorial video: prepares and plays one clip on a screen in the venue, its sound through
// the audio source on its own object, then goes home through the loading scene.
#pragma once

#include <cstdint>

#include "runtime/audio/audio_source.h"
#include "runtime/components/video_player.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/canvas.h"

/// On start it lets the game run without focus, tints `image` black and starts playVideo: while
/// the clip prepares "Preparing Video" is logged every frame; once prepared, `image` shows the
/// player's picture untinted and "Done Preparing Video" and "Playing Video" are logged; when the
/// clip has played out (or was stopped) "Done Playing Video" is logged, level_to_load becomes 2
/// and scene `scene_int` (0, the loading scene) loads in the background in place of this one,
/// unless a scene change is already on its way (the home button stopped the video and leaves).
/// A clip that never prepares keeps the screen black and the scene waiting; the home button
/// still leaves. Without an audio source on its object the video plays silent.
class TutorialVideoPlayer : public rt::Behaviour {
public:
    rt::Ref<rt::RawImage> image;           // the screen surface that shows the picture
    rt::Asset<rt::VideoClip> videoToPlay;  // the tutorial video
    rt::Ref<rt::VideoPlayer> videoPlayer;  // made by playVideo on this object
    rt::Ref<rt::AudioSource> audioSource;  // this object's audio source; plays the video's sound
    int32_t scene_int = 0;                 // the scene loaded after the video

    void on_start() override;

    /// Stops the video; on the next frame playVideo leaves the scene as at the clip's end.
    void _StopVideoPlayer();

private:
    rt::Sequence playVideo();
};
