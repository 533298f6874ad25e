/*
 * Looks up its object's text label the first time it is enabled; later enables return early and
 * keep that reference.
 */
#include "game/ui/tip_controller_touchpad.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void Tip_Controller_Touchpad::on_enable() {
    if (has_been_initialized) return;
    tiptext = object().get<rt::TextLabel>();
    has_been_initialized = true;
}

namespace {
const rt::Registration<Tip_Controller_Touchpad> registration("Tip_Controller_Touchpad");
}
