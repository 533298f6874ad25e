/*
 * Swaps the material of the pointer line. The over, out and press calls each set it directly and
 * keep no record of where the pointer is, so the latest assignment decides the look.
 */
#include "game/stage/controller_button_pressed.h"

#include "runtime/scene/type_registry.h"

void Controller_Button_Pressed::controller_is_over_ball() {
    if (over_material && _linerenderer) _linerenderer->material = over_material;
}

void Controller_Button_Pressed::controller_is_out_ball() {
    if (_linerenderer) _linerenderer->material = red;
}

void Controller_Button_Pressed::controller_button_pressed_now() { start_sequence(flash()); }

// Ends on red, not on whichever look the line had before the press.
rt::Sequence Controller_Button_Pressed::flash() {
    if (_linerenderer) _linerenderer->material = white;
    // Control returns to the caller during this wait, so the strike carries on while the line is
    // white. The line is tested again afterwards.
    co_await _wfs;
    if (_linerenderer) _linerenderer->material = red;
}

namespace {
const rt::Registration<Controller_Button_Pressed> registration("Controller_Button_Pressed", [](auto& t) {
    t.field("red", &Controller_Button_Pressed::red);
    t.field("white", &Controller_Button_Pressed::white);
    t.field("over_material", &Controller_Button_Pressed::over_material);
    t.field("_linerenderer", &Controller_Button_Pressed::_linerenderer);
    t.operation("controller_is_over_ball", &Controller_Button_Pressed::controller_is_over_ball);
    t.operation("controller_is_out_ball", &Controller_Button_Pressed::controller_is_out_ball);
    t.operation("controller_button_pressed_now", &Controller_Button_Pressed::controller_button_pressed_now);
});
}
