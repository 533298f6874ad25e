/*
 * Sends the player to scene 11 through scene 0, on a press or when the scene calls the operation.
 */
#include "game/ui/multiplayer_goto_multiplayer.h"

void Multiplayer_GotoMultiplayer::changeto_multiplayer_scene() { go_through_loading_scene(11); }

namespace {
const auto registration =
    MenuButton::registration("Multiplayer_GotoMultiplayer", MenuButton::Fields::all, "changeto_multiplayer_scene", &Multiplayer_GotoMultiplayer::changeto_multiplayer_scene);
}
