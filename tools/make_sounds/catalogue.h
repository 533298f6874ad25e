// The game's music as song descriptions.
#pragma once

#include <string>
#include <vector>

#include "songs.h"

namespace snd {

struct NamedSong {
    std::string clip;  // file name in content/audio, without extension
    SongSpec song;
};

/// The stage's band: a 64-second loop split into stems.
SongSpec band_song();
/// The seven full songs of the song menu.
std::vector<NamedSong> menu_songs();
/// The livestream performance: its verses leave room for the player's voice.
SongSpec livestream_song();
/// The short victory riff of a won level.
SongSpec win_jingle();

}  // namespace snd
