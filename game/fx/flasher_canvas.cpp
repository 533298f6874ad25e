/*
 * Enabling fixes the wait and starts the shared two-phase cycle; the callback flips the two
 * canvases' enabled flags and hands that wait back.
 */
#include "game/fx/flasher_canvas.h"

#include "game/fx/flasher_cycle.h"
#include "runtime/scene/type_registry.h"

void Flasher_Canvas::on_enable() {
    // Must come before the start, since the cycle takes its waits from m_wfs.
    m_wfs = rt::Wait{speed1};
    start_sequence(flash());
}

void Flasher_Canvas::on_disable() { stop_all_sequences(); }

rt::Sequence Flasher_Canvas::flash() {
    return flasher_cycle(*this, [this](int phase) {
        // Either canvas may be unset; the other still blinks.
        if (flash_canvas_1) flash_canvas_1->enabled = phase == 1;
        if (flash_canvas_2) flash_canvas_2->enabled = phase == 2;
        return m_wfs;
    });
}

namespace {
const rt::Registration<Flasher_Canvas> registration("Flasher_Canvas", [](auto& t) {
    t.field("flash_canvas_1", &Flasher_Canvas::flash_canvas_1);
    t.field("flash_canvas_2", &Flasher_Canvas::flash_canvas_2);
    t.field("speed1", &Flasher_Canvas::speed1);
});
}  // namespace
