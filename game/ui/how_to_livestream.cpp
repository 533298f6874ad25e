/*
 * Sends the player to scene 4 by MenuButton's shared route through scene 0.
 */
#include "game/ui/how_to_livestream.h"

void HowToLivestream::Play_Tutorial() { go_through_loading_scene(4); }

namespace {
const auto registration =
    MenuButton::registration("HowToLivestream", MenuButton::Fields::all, "Play_Tutorial", &HowToLivestream::Play_Tutorial);
}
