/*
 * One sequence, begun on start, waits and then loads scene 0 in replace mode.
 */
#include "game/core/win_scene_sequence.h"

#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Win_Scene_Sequence::on_start() {
    // Built before the sequence starts, because leave_sequence waits on this member.
    _wfs = rt::Wait{5.0f};
    start_sequence(leave_sequence());
}

rt::Sequence Win_Scene_Sequence::leave_sequence() {
    co_await _wfs;
    rt::scenes().load(0, rt::LoadMode::replace);  // level_to_load stays as it is
}

namespace {
const rt::Registration<Win_Scene_Sequence> registration("Win_Scene_Sequence", [](auto& t) { t.loads_scenes({0}); });
}
