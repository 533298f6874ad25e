// A menu button that starts the livestream, singing over the band.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns red.
class UI_LivestreamVocals : public MenuButton {
public:
    UI_LivestreamVocals() : MenuButton({}, &UI_LivestreamVocals::Play_LivestreamVocals) {}

    /// The livestream scene (4), through the loading scene.
    void Play_LivestreamVocals();
};
