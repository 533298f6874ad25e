#include "game/fx/flasher.h"

#include "runtime/scene/type_registry.h"

void Flasher::on_enable() { start_sequence(flash()); }

void Flasher::on_disable() { stop_all_sequences(); }

rt::Sequence Flasher::flash() {
    for (;;) {
        if (flash1) flash1->set_active(true);
        if (flash2) flash2->set_active(false);
        co_await rt::Wait{speed1};
        if (flash1) flash1->set_active(false);
        if (flash2) flash2->set_active(true);
        co_await rt::Wait{speed2};
    }
}

namespace {
const rt::Registration<Flasher> registration("Flasher", [](auto& t) {
    t.field("flash1", &Flasher::flash1);
    t.field("flash2", &Flasher::flash2);
    t.field("speed1", &Flasher::speed1);
    t.field("speed2", &Flasher::speed2);
});
}  // namespace
