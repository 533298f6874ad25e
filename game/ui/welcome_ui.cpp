/*
 * Sends a press to scene 1 through the loading scene, registered as Play_Welcome.
 */
#include "game/ui/welcome_ui.h"

void Welcome_UI::Play_Welcome() { go_through_loading_scene(1); }

namespace {
const auto registration =
    MenuButton::registration("Welcome_UI", MenuButton::Fields::all, "Play_Welcome", &Welcome_UI::Play_Welcome);
}
