#include "game/ui/re_center_view.h"

#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void ReCenterView::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &ReCenterView::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &ReCenterView::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &ReCenterView::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void ReCenterView::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &ReCenterView::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &ReCenterView::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &ReCenterView::HandleOut);
}

void ReCenterView::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void ReCenterView::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::grey();
}

void ReCenterView::HandleDown() { CenterView(); }

void ReCenterView::CenterView() {
    rt::vr().recenter();
}

namespace {
const rt::Registration<ReCenterView> registration("ReCenterView", [](auto& t) {
    t.field("m_InteractiveItem", &ReCenterView::m_InteractiveItem);
    t.field("fx", &ReCenterView::fx);
    t.field("sfx", &ReCenterView::sfx);
    t.field("_labeltext", &ReCenterView::_labeltext);
    t.operation("CenterView", &ReCenterView::CenterView);
});
}
