/*
 * Creation builds the wait and start runs the countdown, which waits after each of nine digits, so
 * "0" appears about 9 s in and stays.
 */
#include "game/core/win_scene_timer.h"

#include "runtime/scene/type_registry.h"

void Win_Scene_Timer::on_create() { _wfs = rt::Wait{1.0f}; }

void Win_Scene_Timer::on_start() { start_sequence(enumerator()); }

rt::Sequence Win_Scene_Timer::enumerator() {
    static const char* const steps[] = {"9", "8", "7", "6", "5", "4", "3", "2", "1"};
    for (const char* step : steps) {
        // The label is tested at every step, so the count keeps its pace without one.
        if (timer_text) timer_text->text = step;
        co_await _wfs;
    }
    if (timer_text) timer_text->text = "0";
}

namespace {
const rt::Registration<Win_Scene_Timer> registration("Win_Scene_Timer",
                                                     [](auto& t) { t.field("timer_text", &Win_Scene_Timer::timer_text); });
}
