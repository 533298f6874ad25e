#include "game/ui/center_view.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void Center_View::on_create() { m_InteractiveItem = object().get<rt::InteractiveItem>(); }

void Center_View::on_enable() {
    if (m_InteractiveItem) m_InteractiveItem->down.subscribe(*this, &Center_View::HandleDown);
}

void Center_View::on_disable() {
    if (m_InteractiveItem) m_InteractiveItem->down.unsubscribe(*this, &Center_View::HandleDown);
}

void Center_View::HandleDown() { recenter_view(); }

void Center_View::recenter_view() { rt::vr().recenter(); }

namespace {
const rt::Registration<Center_View> registration("Center_View", [](auto& t) {
    t.field("m_InteractiveItem", &Center_View::m_InteractiveItem);
    t.operation("recenter_view", &Center_View::recenter_view);
});
}
