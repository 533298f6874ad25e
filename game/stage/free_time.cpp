/*
 * Blinks the banked bonus on a label and then spends it: enabling captures the text and starts the
 * blink, whose end zeroes the shared Score_Mgr::free_time.
 */
#include "game/stage/free_time.h"

#include "game/core/score_mgr.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void FreeTime::first_enable() {
    _text = object().get<rt::TextLabel>();
    wfs = rt::Wait{0.1f};
    first_init = false;
}

void FreeTime::on_enable() {
    if (first_init) first_enable();
    _string = "+" + std::to_string(Score_Mgr::free_time);
    start_sequence(mytimer());
}

rt::Sequence FreeTime::mytimer() {
    // Run by another behaviour on a display never enabled, it still needs its label and wait.
    if (first_init) first_enable();
    // Without a bonus the captured text would be "+0"; emptied, it lets the blink run its usual
    // time showing nothing.
    if (Score_Mgr::free_time == 0) _string.clear();
    // Eleven rounds of two 0.1 s waits take about 2.2 s.
    for (int counter = 10; counter >= 0; --counter) {
        if (_text) _text->text.clear();
        co_await wfs;
        if (_text) _text->text = _string;
        co_await wfs;
    }
    Score_Mgr::free_time = 0;
    object().set_active(false);
}

namespace {
const rt::Registration<FreeTime> registration("FreeTime");
}
