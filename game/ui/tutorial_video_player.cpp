/*
 * Drives the tutorial clip with one sequence that creates the player, waits for it to prepare,
 * plays it and then leaves the scene. The sequence polls the player once a frame, so
 * _StopVideoPlayer needs just to stop the clip and the same exit code runs. Scene changes and the
 * level to load next are handed on through the scene manager and Score_Mgr.
 */
#include "game/ui/tutorial_video_player.h"

#include "game/core/score_mgr.h"
#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"

void TutorialVideoPlayer::on_start() {
    rt::time().set_run_in_background(true);
    if (image) image->color = rt::Color::black();
    start_sequence(playVideo());
}

void TutorialVideoPlayer::_StopVideoPlayer() {
    // Before playVideo has made the player there is nothing to stop and the call is skipped.
    if (videoPlayer) videoPlayer->stop();
}

rt::Sequence TutorialVideoPlayer::playVideo() {
    // Set-up: the picture goes only where `image` shows it, the sound to this object's source.
    videoPlayer = &object().add<rt::VideoPlayer>();
    audioSource = object().get<rt::AudioSource>();
    if (audioSource) audioSource->play_on_create = false;
    videoPlayer->draws_on_object = false;
    videoPlayer->audio_output = audioSource;
    videoPlayer->clip = videoToPlay;
    videoPlayer->prepare();

    // The reference is tested again after every wait, since the player may be gone by the next
    // frame. In that case the sequence ends below without loading a scene.
    while (videoPlayer && !videoPlayer->is_prepared()) {
        rt::log_info("Preparing Video");
        co_await rt::next_frame;
    }
    if (!videoPlayer) co_return;

    rt::log_info("Done Preparing Video");
    if (image) {
        // The texture is taken once the player is prepared, and the tint goes from black to white
        // so the picture shows in its own colours.
        image->texture = videoPlayer->texture_name();
        image->color = rt::Color::white();
    }
    videoPlayer->play();
    if (audioSource) audioSource->play();
    rt::log_info("Playing Video");

    while (videoPlayer && videoPlayer->is_playing()) co_await rt::next_frame;

    rt::log_info("Done Playing Video");
    // Set before the check below, so the value is 2 whichever way the scene is left.
    Score_Mgr::level_to_load = 2;
    // Stopped by the home button, which is already leaving the same way: one way out is enough.
    if (rt::scenes().replace_requested()) co_return;
    const rt::LoadHandle load = rt::scenes().load(scene_int, rt::LoadMode::background_replace);
    while (load && !load->done()) co_await rt::next_frame;
}

namespace {
const rt::Registration<TutorialVideoPlayer> registration("TutorialVideoPlayer", [](auto& t) {
    t.field("image", &TutorialVideoPlayer::image);
    t.field("videoToPlay", &TutorialVideoPlayer::videoToPlay);
    t.field("scene_int", &TutorialVideoPlayer::scene_int);
    t.operation("_StopVideoPlayer", &TutorialVideoPlayer::_StopVideoPlayer);
});
}  // namespace
