#include "game/ui/play_tutorial.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void PlayTutorial::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &PlayTutorial::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &PlayTutorial::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &PlayTutorial::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void PlayTutorial::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &PlayTutorial::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &PlayTutorial::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &PlayTutorial::HandleOut);
}

void PlayTutorial::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void PlayTutorial::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void PlayTutorial::HandleDown() { Play_Tutorial(); }

void PlayTutorial::Play_Tutorial() {
    Score_Mgr::level_to_load = 3;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<PlayTutorial> registration("PlayTutorial", [](auto& t) {
    t.field("m_InteractiveItem", &PlayTutorial::m_InteractiveItem);
    t.field("fx", &PlayTutorial::fx);
    t.field("sfx", &PlayTutorial::sfx);
    t.field("_labeltext", &PlayTutorial::_labeltext);
    t.operation("Play_Tutorial", &PlayTutorial::Play_Tutorial);
});
}
