// A menu button beside the livestream's how-to that starts the livestream.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns red.
class HowToLivestream : public MenuButton {
public:
    HowToLivestream() : MenuButton({}, &HowToLivestream::Play_Tutorial) {}

    /// The livestream scene (4), through the loading scene.
    void Play_Tutorial();
};
