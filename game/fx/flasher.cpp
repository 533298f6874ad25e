/*
 * Enabling starts the shared two-phase cycle and disabling stops it. The cycle calls back at each
 * phase to switch the objects and learn how long to wait.
 */
#include "game/fx/flasher.h"

#include "game/fx/flasher_cycle.h"
#include "game/fx/looks.h"
#include "runtime/scene/type_registry.h"

void Flasher::on_enable() { start_sequence(flash()); }

// Keeps the next enable's cycle the only one running.
void Flasher::on_disable() { stop_all_sequences(); }

rt::Sequence Flasher::flash() {
    return flasher_cycle(*this, [this](int phase) {
        looks::show(flash1, phase == 1);
        looks::show(flash2, phase == 2);
        return rt::Wait{phase == 1 ? speed1 : speed2};
    });
}

namespace {
const rt::Registration<Flasher> registration("Flasher", [](auto& t) {
    t.field("flash1", &Flasher::flash1);
    t.field("flash2", &Flasher::flash2);
    t.field("speed1", &Flasher::speed1);
    t.field("speed2", &Flasher::speed2);
});
}  // namespace
