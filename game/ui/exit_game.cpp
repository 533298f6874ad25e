/*
 * Writes the game time to the log and then asks the platform for its quit dialog; nothing here
 * ends the process.
 */
#include "game/ui/exit_game.h"

#include "runtime/base/log.h"
#include "runtime/time/clock.h"
#include "runtime/vr/vr.h"

void ExitGame::Quit_Game() {
    rt::log_info("[PlatformUI-ConfirmQuit] Showing @ ", static_cast<float>(rt::time().game_time()));
    rt::vr().show_quit_confirmation();
}

namespace {
const auto registration =
    MenuButton::registration("ExitGame", MenuButton::Fields::all, "Quit_Game", &ExitGame::Quit_Game);
}
