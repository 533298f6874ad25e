/*
 * Names the next scene, waits, then loads the loading scene in the background, which goes on to
 * the named one.
 */
#include "game/core/mgr_welcome_scene.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void MGR_WelcomeScene::on_enable() { start_sequence(welcome_sequence()); }

rt::Sequence MGR_WelcomeScene::welcome_sequence() {
    // Written before the wait, so a scene named by other code during it takes precedence.
    Score_Mgr::level_to_load = 1;
    co_await wfs;
    rt::LoadHandle load = rt::scenes().load(scene_int, rt::LoadMode::background_replace);
    while (!load->done()) co_await rt::next_frame;
}

namespace {
const rt::Registration<MGR_WelcomeScene> registration("MGR_WelcomeScene", [](auto& t) { t.loads_scenes({0}); });
}
