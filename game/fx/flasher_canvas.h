// Blinks between two canvases while enabled, both phases speed1 seconds long. The rhythm is
// fixed when the flasher is enabled; a later change of speed1 waits for the next enable.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/canvas.h"

class Flasher_Canvas : public rt::Behaviour {
public:
    rt::Ref<rt::Canvas> flash_canvas_1;  // drawn in phase 1
    rt::Ref<rt::Canvas> flash_canvas_2;  // drawn in phase 2
    float speed1 = 0;

    void on_enable() override;
    /// Ends the cycle, wherever it is.
    void on_disable() override;

private:
    rt::Sequence flash();

    rt::Wait m_wfs;
};
