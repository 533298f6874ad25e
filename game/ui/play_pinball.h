// A menu button that takes the player onto the pinball stage.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns red.
class PlayPinball : public MenuButton {
public:
    PlayPinball() : MenuButton({}, &PlayPinball::Play_Pinball) {}

    /// The pinball stage (5), through the loading scene.
    void Play_Pinball();
};
