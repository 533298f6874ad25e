#include "game/ui/ui_livestream_vocals.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void UI_LivestreamVocals::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &UI_LivestreamVocals::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &UI_LivestreamVocals::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &UI_LivestreamVocals::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void UI_LivestreamVocals::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &UI_LivestreamVocals::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &UI_LivestreamVocals::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &UI_LivestreamVocals::HandleOut);
}

void UI_LivestreamVocals::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void UI_LivestreamVocals::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void UI_LivestreamVocals::HandleDown() { Play_LivestreamVocals(); }

void UI_LivestreamVocals::Play_LivestreamVocals() {
    Score_Mgr::level_to_load = 4;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<UI_LivestreamVocals> registration("UI_LivestreamVocals", [](auto& t) {
    t.field("m_InteractiveItem", &UI_LivestreamVocals::m_InteractiveItem);
    t.field("fx", &UI_LivestreamVocals::fx);
    t.field("sfx", &UI_LivestreamVocals::sfx);
    t.field("_labeltext", &UI_LivestreamVocals::_labeltext);
    t.operation("Play_LivestreamVocals", &UI_LivestreamVocals::Play_LivestreamVocals);
});
}
