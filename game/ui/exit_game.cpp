#include "game/ui/exit_game.h"

#include "runtime/base/log.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "runtime/vr/vr.h"

void ExitGame::on_enable() {
    if (m_InteractiveItem) {
        m_InteractiveItem->down.subscribe(*this, &ExitGame::HandleDown);
        m_InteractiveItem->over.subscribe(*this, &ExitGame::HandleOver);
        m_InteractiveItem->out.subscribe(*this, &ExitGame::HandleOut);
    }
    if (fx) fx->set_active(false);
}

void ExitGame::on_disable() {
    if (!m_InteractiveItem) return;
    m_InteractiveItem->down.unsubscribe(*this, &ExitGame::HandleDown);
    m_InteractiveItem->over.unsubscribe(*this, &ExitGame::HandleOver);
    m_InteractiveItem->out.unsubscribe(*this, &ExitGame::HandleOut);
}

void ExitGame::HandleOver() {
    if (fx) fx->set_active(true);
    if (sfx) sfx->play();
    if (_labeltext) _labeltext->color = rt::Color::white();
}

void ExitGame::HandleOut() {
    if (fx) fx->set_active(false);
    if (_labeltext) _labeltext->color = rt::Color::grey();
}

void ExitGame::HandleDown() { Quit_Game(); }

void ExitGame::Quit_Game() {
    rt::log_info("[PlatformUI-ConfirmQuit] Showing @ ", static_cast<float>(rt::time().game_time()));
    rt::vr().show_quit_confirmation();
}

namespace {
const rt::Registration<ExitGame> registration("ExitGame", [](auto& t) {
    t.field("m_InteractiveItem", &ExitGame::m_InteractiveItem);
    t.field("fx", &ExitGame::fx);
    t.field("sfx", &ExitGame::sfx);
    t.field("_labeltext", &ExitGame::_labeltext);
    t.operation("Quit_Game", &ExitGame::Quit_Game);
});
}
