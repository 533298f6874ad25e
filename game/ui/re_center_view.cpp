/*
 * Recentres the headset on a press or when the scene calls CenterView.
 */
#include "game/ui/re_center_view.h"

#include "runtime/vr/vr.h"

void ReCenterView::CenterView() { rt::vr().recenter(); }

namespace {
const auto registration =
    MenuButton::registration("ReCenterView", MenuButton::Fields::all, "CenterView", &ReCenterView::CenterView);
}
