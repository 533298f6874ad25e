/*
 * The three public flashes differ only in the colour they hand to one shared sequence, which
 * restores the colour read on start.
 */
#include "game/fx/light_adjustments.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void Light_Adjustments::on_start() {
    _light = object().get<rt::Light>();
    _wfs = rt::Wait{0.1f};
    if (_light) color_at_start = _light->color;
}

rt::Sequence Light_Adjustments::light_flash_green() { return flash({0, 1, 0, 1}); }
rt::Sequence Light_Adjustments::light_flash_white() { return flash({1, 1, 1, 1}); }
rt::Sequence Light_Adjustments::light_flash_black() { return flash({0, 0, 0, 1}); }

// The colour is taken by value because the sequence outlives the call, and the callers pass
// temporaries.
rt::Sequence Light_Adjustments::flash(rt::Color color) {
    if (_light) _light->color = color;
    co_await _wfs;
    if (_light) _light->color = color_at_start;
}

namespace {
const rt::Registration<Light_Adjustments> registration("Light_Adjustments");
}  // namespace
