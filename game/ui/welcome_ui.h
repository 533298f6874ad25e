// A menu button that plays the welcome scene again.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns red.
class Welcome_UI : public MenuButton {
public:
    Welcome_UI() : MenuButton({}, &Welcome_UI::Play_Welcome) {}

    /// The welcome scene (1), through the loading scene.
    void Play_Welcome();
};
