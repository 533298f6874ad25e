// A menu button that makes where the player stands and faces now the centre of the view.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns grey.
class ReCenterView : public MenuButton {
public:
    ReCenterView() : MenuButton({.out_caption = rt::Color::grey()}, &ReCenterView::CenterView) {}

    /// The headset's current position and facing become the tracking origin.
    void CenterView();
};
