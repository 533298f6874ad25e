/*
 * Start asks the player to prepare and begins a sequence that looks once a frame until it is
 * ready, plays for 4.4 s and loads scene 0. The destination travels in the static
 * Score_Mgr::level_to_load.
 */
#include "game/core/welcome_scene.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void WelcomeScene::on_start() {
    if (_videoplayer) _videoplayer->prepare();
    start_sequence(video_sequence());
}

rt::Sequence WelcomeScene::video_sequence() {
    // Without a player the video can never be prepared: wait, as for a video that never is.
    while (!_videoplayer || !_videoplayer->is_prepared()) co_await rt::next_frame;
    _videoplayer->play();
    co_await rt::Wait{4.4f};
    // Tested again, because the player may have gone during the wait.
    if (_videoplayer) _videoplayer->stop();
    // Written before scene 0 is requested, so the value is there when that scene runs.
    Score_Mgr::level_to_load = 2;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<WelcomeScene> registration("WelcomeScene",
                                                  [](auto& t) {
                                                      t.loads_scenes({0});
                                                      t.field("_videoplayer", &WelcomeScene::_videoplayer);
                                                  });
}
