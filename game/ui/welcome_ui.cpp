#include "game/ui/welcome_ui.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Welcome_UI::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &Welcome_UI::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &Welcome_UI::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &Welcome_UI::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void Welcome_UI::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &Welcome_UI::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &Welcome_UI::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &Welcome_UI::HandleOut);
}

void Welcome_UI::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void Welcome_UI::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void Welcome_UI::HandleDown() { Play_Welcome(); }

void Welcome_UI::Play_Welcome() {
    Score_Mgr::level_to_load = 1;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<Welcome_UI> registration("Welcome_UI", [](auto& t) {
    t.field("m_InteractiveItem", &Welcome_UI::m_InteractiveItem);
    t.field("fx", &Welcome_UI::fx);
    t.field("sfx", &Welcome_UI::sfx);
    t.field("_labeltext", &Welcome_UI::_labeltext);
    t.operation("Play_Welcome", &Welcome_UI::Play_Welcome);
});
}
