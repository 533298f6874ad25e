/*
 * Rewinds before playing, so that an enable after a half-finished run starts from time 0 instead
 * of resuming.
 */
#include "game/ui/play_timeline_enabled.h"

#include "runtime/scene/type_registry.h"

void Play_Timeline_Enabled::on_enable() {
    if (!_timeline) return;
    _timeline->set_time(0);
    _timeline->play();
}

namespace {
const rt::Registration<Play_Timeline_Enabled> registration(
    "Play_Timeline_Enabled", [](auto& t) { t.field("_timeline", &Play_Timeline_Enabled::_timeline); });
}
