// Pressing it goes straight back to the home scene, without the loading scene.
#pragma once

#include "game/ui/menu_button.h"

class InviteFriend : public MenuButton {
public:
    InviteFriend() : MenuButton(press_only, &InviteFriend::load_home) {}

private:
    /// Loads the home scene (2) in place of everything; level_to_load is left as it is.
    void load_home();
};
