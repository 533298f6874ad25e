// The game's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/draw/renderer.h"
#include "runtime/online/stats_client.h"
#include "runtime/vr/vr.h"

/// Where the VR input comes from: the desktop's mouse and keyboard, a headset through OpenXR,
/// or nothing (the scripted backend, as headless runs have).
enum class VrChoice : uint8_t { desktop, openxr, none };

/// "desktop", "openxr" or "none" into `out`; false for anything else.
bool parse_vr_choice(const std::string& text, VrChoice& out);

struct Options {
    bool headless = false;
    std::optional<double> seconds;  // run this long on a simulated clock, then quit
    double frame_rate = 90;         // simulated frames per second
    std::filesystem::path events_file;
    std::filesystem::path data_dir;     // empty: the default data folder
    std::filesystem::path content_dir;  // empty: the game's own content
    int level_to_load = 2;
    int32_t headset_type = rt::headset_none;  // what the scripted VR backend reports
    bool headset_type_given = false;          // by the flag or the settings file
    VrChoice vr = VrChoice::desktop;          // in a window; headless runs read no devices
    bool vr_given = false;                    // --vr was on the command line
    rt::Hand hand = rt::Hand::right;          // the dominant hand it reports
    std::filesystem::path record_input;       // write every frame's VR input here
    std::filesystem::path replay_input;       // read every frame's VR input from here
    std::string player_name;                  // the local platform's user name; empty: its default
    bool list_achievements = false;           // print the data folder's unlocked achievements, exit
    bool autoplay = false;                    // the autoplay bot plays the stage
    bool autoplay_random = false;             // ... striking at random moments instead of aiming
    int autoplay_seed = 1;                    // varies an autoplay run
    std::filesystem::path screenshot;         // draw the head camera's view at the end into this PNG
    double screenshot_every = 0;              // seconds of the run between pictures; 0: none
    std::filesystem::path screenshot_dir;     // ... written here as frame_NNNNNN.png
    int picture_width = 1280, picture_height = 720;  // size of the pictures
    int window_width = 1280, window_height = 720;  // the window's size, in screen coordinates
    bool fullscreen = false;                  // the window fills the display
    bool vsync = true;                        // the window waits for the display between frames
    bool frame_time_overlay = false;          // the window shows the frame time (F3 toggles it)
    float volume = 1;                         // the master volume, 0 to 1
    rt::DrawQuality quality = rt::DrawQuality::automatic;  // the look: low, high, or low on a software GL
    std::string stats_url;                    // the statistics service; empty: the game's own, in process
    std::string stats_title = rt::default_stats_title;  // the game's title identifier there
    bool offline = false;                     // send nothing to a statistics service
    std::string device_id;                    // the custom ID logins use; empty: the machine's
    bool show_help = false;
    bool show_version = false;
};

/// Parses `args` (without the program name). On a bad or unknown flag returns false with
/// `error` set to a line for the usage message.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error);

/// Checks what the command line's paths name, before anything is written: no output file
/// (--events, --record-input, --screenshot) is the replayed recording or another output (by
/// identity, so "./F" and a link to F count), the replay is a regular file (a pipe would block
/// the start), the data folder is a folder. Files that cannot be opened are the run's to report.
/// False with `error` (a line for the usage message) otherwise.
bool check_files(const Options& options, std::string& error);

/// The usage text printed by --help.
std::string usage_text();
