// A menu button that takes the player to the multiplayer room.
#pragma once

#include "game/ui/menu_button.h"

/// Quieter than the other buttons: the pointer over it only turns the caption red (its effect is
/// never shown, its sound never played); leaving hides the effect and turns the caption black.
class Multiplayer_GotoMultiplayer : public MenuButton {
public:
    Multiplayer_GotoMultiplayer()
        : MenuButton({.over_shows_fx = false, .over_caption = rt::Color::red(), .out_caption = rt::Color::black()},
                     &Multiplayer_GotoMultiplayer::changeto_multiplayer_scene) {}

    /// The multiplayer scene (11), through the loading scene.
    void changeto_multiplayer_scene();
};
