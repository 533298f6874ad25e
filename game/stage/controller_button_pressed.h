// The colour of the controller's pointer line: over a ball, off it, and a flash on a strike.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/pointer/pointer_line.h"
#include "runtime/render/material.h"

/// On the hand controller's pointer. Called by the ball's strike handler, the multiball balls and
/// the pointer feedback.
class Controller_Button_Pressed : public rt::Behaviour {
public:
    rt::MaterialRef red;            // the line's normal look
    rt::MaterialRef white;          // the flash on a strike
    rt::MaterialRef over_material;  // may be absent: then the line keeps its look over a ball
    rt::Ref<rt::PointerLine> _linerenderer;

    void controller_is_over_ball();
    void controller_is_out_ball();
    /// Starts the flash as a sequence of this behaviour: white for 0.2 s, then red.
    void controller_button_pressed_now();
    rt::Sequence flash();

private:
    const rt::Wait _wfs{0.2f};
};
