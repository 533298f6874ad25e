#include "game/ui/play_pinball.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void PlayPinball::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &PlayPinball::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &PlayPinball::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &PlayPinball::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void PlayPinball::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &PlayPinball::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &PlayPinball::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &PlayPinball::HandleOut);
}

void PlayPinball::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void PlayPinball::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void PlayPinball::HandleDown() { Play_Pinball(); }

void PlayPinball::Play_Pinball() {
    Score_Mgr::level_to_load = 5;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<PlayPinball> registration("PlayPinball", [](auto& t) {
    t.field("m_InteractiveItem", &PlayPinball::m_InteractiveItem);
    t.field("fx", &PlayPinball::fx);
    t.field("sfx", &PlayPinball::sfx);
    t.field("_labeltext", &PlayPinball::_labeltext);
    t.operation("Play_Pinball", &PlayPinball::Play_Pinball);
});
}
