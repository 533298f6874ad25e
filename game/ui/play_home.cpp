#include "game/ui/play_home.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void PlayHome::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &PlayHome::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &PlayHome::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &PlayHome::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void PlayHome::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &PlayHome::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &PlayHome::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &PlayHome::HandleOut);
}

void PlayHome::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void PlayHome::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void PlayHome::HandleDown() { Play_Home(); }

void PlayHome::Play_Home() {
    Score_Mgr::level_to_load = 2;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<PlayHome> registration("PlayHome", [](auto& t) {
    t.field("m_InteractiveItem", &PlayHome::m_InteractiveItem);
    t.field("fx", &PlayHome::fx);
    t.field("sfx", &PlayHome::sfx);
    t.field("_labeltext", &PlayHome::_labeltext);
    t.operation("Play_Home", &PlayHome::Play_Home);
});
}
