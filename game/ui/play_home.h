// A menu button that takes the player back to the home scene.
#pragma once

#include "game/ui/menu_button.h"

/// It has no effect or sound: over turns the caption white, out turns it red.
class PlayHome : public MenuButton {
public:
    PlayHome() : MenuButton({.over_shows_fx = false}, &PlayHome::Play_Home) {}

    /// The home scene (2), through the loading scene.
    void Play_Home();
};
