// A switch for VR mode: each press flips a flag that nothing else reads yet.
#pragma once

#include "game/ui/menu_button.h"

class VR_OnOff : public MenuButton {
public:
    VR_OnOff() : MenuButton(press_only, &VR_OnOff::vr_toggle_enabled) {}

    /// True for every new switch; flipped by each press.
    bool vr_on = true;

    /// Takes the item on its own object, whatever the scene set.
    void on_create() override;

private:
    void vr_toggle_enabled();
};
