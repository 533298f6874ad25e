/*
 * The registered operation starts a sequence that shows the canvas, waits, and then loads scene 3
 * in replace mode.
 */
#include "game/core/transition_out.h"

#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Transition_Out::start_transition_sequence() { start_sequence(transition_sequence()); }

rt::Sequence Transition_Out::transition_sequence() {
    if (canvas) canvas->set_active(true);
    // Without this wait the load would be requested in the same step that shows the canvas.
    co_await rt::Wait{0.1f};
    rt::scenes().load(3, rt::LoadMode::replace);
}

namespace {
const rt::Registration<Transition_Out> registration("Transition_Out", [](auto& t) {
    t.loads_scenes({3});
    t.field("canvas", &Transition_Out::canvas);
    t.operation("start_transition_sequence", &Transition_Out::start_transition_sequence);
});
}
