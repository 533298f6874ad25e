/*
 * Takes the interactive item from its own object at creation and flips vr_on with each press.
 */
#include "game/ui/vr_on_off.h"

void VR_OnOff::on_create() { m_InteractiveItem = object().get<rt::InteractiveItem>(); }

void VR_OnOff::vr_toggle_enabled() { vr_on = !vr_on; }

namespace {
const auto registration = MenuButton::registration<VR_OnOff>("VR_OnOff", MenuButton::Fields::item);
}
