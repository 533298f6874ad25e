/*
 * Reads the headset type once on start, then polls focus every frame and acts only when the result
 * disagrees with _is_paused, so time scale and audio are written on a change, not in each frame.
 */
#include "game/platform/visor_dash_support.h"

#include "game/platform/headset_groups.h"
#include "runtime/audio/audio.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "runtime/vr/vr.h"

void Visor_Dash_Support::on_start() { _is_tether = headset_groups::desktop_tethered(rt::vr().headset_type()); }

void Visor_Dash_Support::on_frame() {
    if (!_is_tether) return;
    // Losing either kind of focus pauses; resuming needs both.
    const bool focus = rt::vr().input_focus() && rt::vr().vr_focus();
    if (focus && _is_paused) {
        rt::time().set_time_scale(1);
        rt::audio().set_paused(false);
        _is_paused = false;
    } else if (!focus && !_is_paused) {
        rt::time().set_time_scale(0);
        rt::audio().set_paused(true);
        _is_paused = true;
    }
}

namespace {
const rt::Registration<Visor_Dash_Support> registration("Visor_Dash_Support");
}
