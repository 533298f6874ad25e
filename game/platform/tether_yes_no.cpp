/*
 * Sets its object's active state once, at start; a headset type of 0 also keeps it active.
 */
#include "game/platform/tether_yes_no.h"

#include "game/platform/headset_groups.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void Tether_YesNo::on_start() { object().set_active(headset_groups::tethered_or_unknown(rt::vr().headset_type())); }

namespace {
const rt::Registration<Tether_YesNo> registration("Tether_YesNo");
}
