/*
 * Stores scene 5 as the destination, then loads scene 0 on the way.
 */
#include "game/ui/play_pinball.h"

void PlayPinball::Play_Pinball() { go_through_loading_scene(5); }

namespace {
const auto registration =
    MenuButton::registration("PlayPinball", MenuButton::Fields::all, "Play_Pinball", &PlayPinball::Play_Pinball);
}
