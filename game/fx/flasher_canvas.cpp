#include "game/fx/flasher_canvas.h"

#include "runtime/scene/type_registry.h"

void Flasher_Canvas::on_enable() {
    m_wfs = rt::Wait{speed1};
    start_sequence(flash());
}

void Flasher_Canvas::on_disable() { stop_all_sequences(); }

rt::Sequence Flasher_Canvas::flash() {
    for (;;) {
        if (flash_canvas_1) flash_canvas_1->enabled = true;
        if (flash_canvas_2) flash_canvas_2->enabled = false;
        co_await m_wfs;
        if (flash_canvas_1) flash_canvas_1->enabled = false;
        if (flash_canvas_2) flash_canvas_2->enabled = true;
        co_await m_wfs;
    }
}

namespace {
const rt::Registration<Flasher_Canvas> registration("Flasher_Canvas", [](auto& t) {
    t.field("flash_canvas_1", &Flasher_Canvas::flash_canvas_1);
    t.field("flash_canvas_2", &Flasher_Canvas::flash_canvas_2);
    t.field("speed1", &Flasher_Canvas::speed1);
});
}  // namespace
