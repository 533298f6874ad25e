/*
 * Decides once, at scene start, whether a light object is active.
 */
#include "game/platform/tether_setup.h"

#include "game/platform/headset_groups.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void Tether_Setup::on_start() {
    if (!_light) return;
    const bool tethered = headset_groups::tethered_or_unknown(rt::vr().headset_type());
    // Written in both cases, so a light the scene left on is switched off on other headsets.
    _light->set_active(tethered && !_tether_off);
}

namespace {
const rt::Registration<Tether_Setup> registration("Tether_Setup", [](auto& t) {
    t.field("_light", &Tether_Setup::_light);
    t.field("_tether_off", &Tether_Setup::_tether_off);
});
}
