/*
 * Sends a press to scene 4 by way of the loading scene, registered as Play_LivestreamVocals.
 */
#include "game/ui/ui_livestream_vocals.h"

void UI_LivestreamVocals::Play_LivestreamVocals() { go_through_loading_scene(4); }

namespace {
const auto registration =
    MenuButton::registration("UI_LivestreamVocals", MenuButton::Fields::all, "Play_LivestreamVocals", &UI_LivestreamVocals::Play_LivestreamVocals);
}
