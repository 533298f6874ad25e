#include "game/ui/multiplayer_goto_multiplayer.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

void Multiplayer_GotoMultiplayer::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &Multiplayer_GotoMultiplayer::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &Multiplayer_GotoMultiplayer::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &Multiplayer_GotoMultiplayer::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void Multiplayer_GotoMultiplayer::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &Multiplayer_GotoMultiplayer::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &Multiplayer_GotoMultiplayer::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &Multiplayer_GotoMultiplayer::HandleOut);
}

void Multiplayer_GotoMultiplayer::HandleOver() {
    if (_labeltext) _labeltext->color = rt::Color::red();
}

void Multiplayer_GotoMultiplayer::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::black();
}

void Multiplayer_GotoMultiplayer::HandleDown() { changeto_multiplayer_scene(); }

void Multiplayer_GotoMultiplayer::changeto_multiplayer_scene() {
    Score_Mgr::level_to_load = 11;
    rt::scenes().load(0, rt::LoadMode::replace);
}

namespace {
const rt::Registration<Multiplayer_GotoMultiplayer> registration("Multiplayer_GotoMultiplayer", [](auto& t) {
    t.field("m_InteractiveItem", &Multiplayer_GotoMultiplayer::m_InteractiveItem);
    t.field("fx", &Multiplayer_GotoMultiplayer::fx);
    t.field("sfx", &Multiplayer_GotoMultiplayer::sfx);
    t.field("_labeltext", &Multiplayer_GotoMultiplayer::_labeltext);
    t.operation("changeto_multiplayer_scene", &Multiplayer_GotoMultiplayer::changeto_multiplayer_scene);
});
}
