// A menu button that takes the player back to the home scene.
#pragma once

#include "game/ui/menu_button.h"

/// Over turns the caption white, out turns it red. A button that sets an effect and a sound (the
/// stage's HOME, dressed like the home menu's buttons) also shows the effect and plays the sound
/// while the pointer is over it; without them it gives the caption colours alone.
class PlayHome : public MenuButton {
public:
    PlayHome() : MenuButton({}, &PlayHome::Play_Home) {}

    /// The home scene (2), through the loading scene.
    void Play_Home();
};
