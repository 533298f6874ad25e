// Recenters the view when its object is pressed: a bare control with no feedback of its own.
#pragma once

#include "game/ui/menu_button.h"

class Center_View : public MenuButton {
public:
    Center_View() : MenuButton(press_only, &Center_View::recenter_view) {}

    /// Takes the item on its own object, whatever the scene set.
    void on_create() override;

    /// The headset's current position and facing become the tracking origin.
    void recenter_view();
};
