#include "game/ui/vocal_livestream_tessarin.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Vocal_Livestream_Tessarin::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &Vocal_Livestream_Tessarin::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &Vocal_Livestream_Tessarin::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &Vocal_Livestream_Tessarin::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void Vocal_Livestream_Tessarin::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &Vocal_Livestream_Tessarin::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &Vocal_Livestream_Tessarin::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &Vocal_Livestream_Tessarin::HandleOut);
}

void Vocal_Livestream_Tessarin::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void Vocal_Livestream_Tessarin::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void Vocal_Livestream_Tessarin::HandleDown() { ChangeScene(); }

void Vocal_Livestream_Tessarin::ChangeScene() {
    Score_Mgr::level_to_load = 4;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<Vocal_Livestream_Tessarin> registration("Vocal_Livestream_Tessarin", [](auto& t) {
    t.field("m_InteractiveItem", &Vocal_Livestream_Tessarin::m_InteractiveItem);
    t.field("fx", &Vocal_Livestream_Tessarin::fx);
    t.field("sfx", &Vocal_Livestream_Tessarin::sfx);
    t.field("_labeltext", &Vocal_Livestream_Tessarin::_labeltext);
});
}
