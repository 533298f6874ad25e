/*
 * Picks one time step from the headset type, once per scene start, and applies it to the clock.
 */
#include "game/platform/device_check_settings.h"

#include "game/platform/headset_groups.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "runtime/vr/vr.h"

void Device_Check_Settings::on_start() {
    // About 90 steps a second on the tethered group, about 60 elsewhere.
    const float step = headset_groups::tethered_or_unknown(rt::vr().headset_type()) ? 0.0111f : 0.0166666f;
    rt::time().set_physics_step(step);
    // Given the same value, so the frame-time limit equals exactly one physics step.
    rt::time().set_max_frame_time(step);
}

namespace {
const rt::Registration<Device_Check_Settings> registration("Device_Check_Settings");
}
