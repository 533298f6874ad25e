/*
 * Stores scene 3 as the destination, then loads scene 0 on the way.
 */
#include "game/ui/play_tutorial.h"

void PlayTutorial::Play_Tutorial() { go_through_loading_scene(3); }

namespace {
const auto registration =
    MenuButton::registration("PlayTutorial", MenuButton::Fields::all, "Play_Tutorial", &PlayTutorial::Play_Tutorial);
}
