// The player's settings file: the window, the VR input, the headset type, the dominant hand, the
// volume, the drawing's quality and the statistics service, kept between runs. It is JSON (one
// object; every key optional):
//
//   {"window_size": [1280, 720], "fullscreen": false, "vsync": true, "frame_time": false,
//    "vr": "desktop", "headset_type": 0, "hand": "right", "volume": 1.0, "quality": "high",
//    "stats_url": "https://stats.example.org", "stats_title": "RFBL"}
//
// Without stats_url (or with it empty) the game runs its own statistics service in its process.
// Each key has a flag of the same meaning, and a flag given on the command line wins over the
// file. Only runs that open the window read the file: a headless run is set up by its command
// line alone, so the same command line always gives the same run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "options.h"

/// $XDG_CONFIG_HOME/riffball/config, else ~/.config/riffball/config; empty when neither
/// XDG_CONFIG_HOME nor HOME is set.
std::filesystem::path settings_file();

/// Applies the settings in `file` to `options`. A file that does not exist is no error and
/// changes nothing. A bad file (not JSON, an unknown key, a value of the wrong kind or out of
/// range) changes nothing either: false, with `message` naming the file and the key.
bool read_settings(const std::filesystem::path& file, Options& options, std::string& message);

/// For a run that opens the window: `options` become the settings file's values with the
/// command line `args` applied over them (`args` must already have parsed into `options`).
/// A bad file is reported on stderr in one line and the defaults are used. Headless runs and
/// picture runs are left as they are.
void apply_settings_file(const std::vector<std::string>& args, Options& options);
