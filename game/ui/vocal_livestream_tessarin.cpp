/*
 * Sends a press to scene 4 through the loading scene; its type is registered without a named
 * operation.
 */
#include "game/ui/vocal_livestream_tessarin.h"

void Vocal_Livestream_Tessarin::ChangeScene() { go_through_loading_scene(4); }

namespace {
const auto registration =
    MenuButton::registration<Vocal_Livestream_Tessarin>("Vocal_Livestream_Tessarin", MenuButton::Fields::all);
}
