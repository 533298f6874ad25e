#include "game/ui/how_to_livestream.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void HowToLivestream::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &HowToLivestream::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &HowToLivestream::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &HowToLivestream::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void HowToLivestream::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &HowToLivestream::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &HowToLivestream::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &HowToLivestream::HandleOut);
}

void HowToLivestream::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void HowToLivestream::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void HowToLivestream::HandleDown() { Play_Tutorial(); }

void HowToLivestream::Play_Tutorial() {
    Score_Mgr::level_to_load = 4;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<HowToLivestream> registration("HowToLivestream", [](auto& t) {
    t.field("m_InteractiveItem", &HowToLivestream::m_InteractiveItem);
    t.field("fx", &HowToLivestream::fx);
    t.field("sfx", &HowToLivestream::sfx);
    t.field("_labeltext", &HowToLivestream::_labeltext);
    t.operation("Play_Tutorial", &HowToLivestream::Play_Tutorial);
});
}
