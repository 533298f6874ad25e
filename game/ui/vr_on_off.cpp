#include "game/ui/vr_on_off.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void VR_OnOff::on_create() { m_InteractiveItem = object().get<rt::InteractiveItem>(); }

void VR_OnOff::on_enable() {
    if (m_InteractiveItem) m_InteractiveItem->down.subscribe(*this, &VR_OnOff::HandleDown);
}

void VR_OnOff::on_disable() {
    if (m_InteractiveItem) m_InteractiveItem->down.unsubscribe(*this, &VR_OnOff::HandleDown);
}

void VR_OnOff::HandleDown() { vr_toggle_enabled(); }

void VR_OnOff::vr_toggle_enabled() { vr_on = !vr_on; }

namespace {
const rt::Registration<VR_OnOff> registration(
    "VR_OnOff", [](auto& t) { t.field("m_InteractiveItem", &VR_OnOff::m_InteractiveItem); });
}
