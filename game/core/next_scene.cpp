/*
 * Names the following scene at the start and, given a time, waits in a sequence and loads scene 0,
 * which reads that name.
 */
#include "game/core/next_scene.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Next_Scene::on_start() {
    Score_Mgr::level_to_load = level_to_load_int;
    // A time of 0 still leaves the scene; the name above is already written either way.
    if (leave_after_seconds < 0) return;
    // Built here because leave_after_seconds can be set after construction.
    _wfs = rt::Wait{leave_after_seconds};
    start_sequence(leave_sequence());
}

rt::Sequence Next_Scene::leave_sequence() {
    co_await _wfs;
    Score_Mgr::level_to_load = level_to_load_int;  // again: something may have named another since
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<Next_Scene> registration("Next_Scene", [](auto& t) {
    t.field("level_to_load_int", &Next_Scene::level_to_load_int);
    t.field("leave_after_seconds", &Next_Scene::leave_after_seconds);
});
}
