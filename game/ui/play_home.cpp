#include "game/ui/play_home.h"

void PlayHome::Play_Home() {
    if (_video_player_object) _video_player_object->_StopVideoPlayer();
    go_through_loading_scene(2);
}

namespace {
const auto registration = MenuButton::registration<PlayHome>(
    "PlayHome", MenuButton::Fields::all, "Play_Home", &PlayHome::Play_Home, {0, 2},
    [](rt::TypeBuilder<PlayHome>& t) { t.field("_video_player_object", &PlayHome::_video_player_object); });
}
