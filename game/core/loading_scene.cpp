/*
 * Starts a background load when the scene starts and keeps a sequence waiting, frame by frame,
 * until it is done.
 */
#include "game/core/loading_scene.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void LoadingScene::on_start() { start_sequence(load_sequence()); }

rt::Sequence LoadingScene::load_sequence() {
    // level_to_load is read here, so it must be set before this scene starts.
    rt::LoadHandle load = rt::scenes().load(Score_Mgr::level_to_load, rt::LoadMode::background_replace);
    while (!load->done()) co_await rt::next_frame;
}

namespace {
const rt::Registration<LoadingScene> registration("LoadingScene");
}
