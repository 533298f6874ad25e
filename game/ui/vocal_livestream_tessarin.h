// A menu button on a singer's poster that starts the livestream.
#pragma once

#include "game/ui/menu_button.h"

/// Over: its effect shows, its sound plays and the caption turns white; out: the effect hides and
/// the caption turns red.
class Vocal_Livestream_Tessarin : public MenuButton {
public:
    Vocal_Livestream_Tessarin() : MenuButton({}, &Vocal_Livestream_Tessarin::ChangeScene) {}

private:
    /// The livestream scene (4), through the loading scene.
    void ChangeScene();
};
