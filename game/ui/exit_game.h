// A menu button that asks the headset platform whether to quit.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns grey.
class ExitGame : public MenuButton {
public:
    ExitGame() : MenuButton({.out_caption = rt::Color::grey()}, &ExitGame::Quit_Game) {}

    /// Only asks: the platform shows its confirmation and decides whether the game ends.
    void Quit_Game();
};
