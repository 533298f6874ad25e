/*
 * Stores scene 2 as the destination and loads scene 0 first.
 */
#include "game/ui/play_home.h"

void PlayHome::Play_Home() { go_through_loading_scene(2); }

namespace {
const auto registration = MenuButton::registration("PlayHome", MenuButton::Fields::all, "Play_Home", &PlayHome::Play_Home);
}
