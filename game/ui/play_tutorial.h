// A menu button that takes the player to the tutorial.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns red.
class PlayTutorial : public MenuButton {
public:
    PlayTutorial() : MenuButton({}, &PlayTutorial::Play_Tutorial) {}

    /// The tutorial scene (3), through the loading scene.
    void Play_Tutorial();
};
