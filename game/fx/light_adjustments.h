// Flashes the light on its own object green, white or black for a tenth of a second.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/render/light.h"

class Light_Adjustments : public rt::Behaviour {
public:
    void on_start() override;

    // Each is a sequence for the caller to start as its own: the light shows the flash colour
    // for 0.1 s, then the colour it had on start. Overlapping flashes each restore that colour.
    rt::Sequence light_flash_green();
    rt::Sequence light_flash_white();
    rt::Sequence light_flash_black();

private:
    rt::Sequence flash(rt::Color color);

    rt::Ref<rt::Light> _light;
    rt::Wait _wfs{0.1f};
    rt::Color color_at_start = rt::Color::white();
};
