/*
 * A press reaches recenter_view through MenuButton's stored action; the scene can also call it by
 * its registered name.
 */
#include "game/ui/center_view.h"

#include "runtime/vr/vr.h"

void Center_View::on_create() { m_InteractiveItem = object().get<rt::InteractiveItem>(); }

void Center_View::recenter_view() { rt::vr().recenter(); }

namespace {
const auto registration =
    MenuButton::registration("Center_View", MenuButton::Fields::item, "recenter_view", &Center_View::recenter_view);
}
