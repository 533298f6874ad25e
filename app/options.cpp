/*
 * Turns the command line into Options and turns down what cannot work before anything starts.
 * parse_options walks the arguments once, checking each value as it is read, and then tests the
 * rules that span several flags, so the order of the flags does not matter to those. It writes
 * only the fields whose flags are present, which lets the settings file's values show through when
 * the same arguments are parsed over them. check_files comes after a successful parse and compares
 * the named paths with what is on the disk. Both stop at the first problem and describe it in
 * error.
 */
#include "options.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "runtime/vr/input_replay.h"
#include <system_error>

namespace {

// The whole text must be one finite number. from_chars ignores the locale and takes no leading
// space or plus sign; the end test refuses "1.5s", and isfinite refuses "inf" and "nan", which
// from_chars reads. out can change even on false: "1.5s" leaves 1.5 in it.
bool parse_number(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end && std::isfinite(out);
}

// A run's length: about eleven days of game time, far past any test or soak, and small enough
// that its frame count is exact.
constexpr double max_run_seconds = 1e6;

// What the statistics service takes as a custom ID.
bool valid_device_id(const std::string& id) {
    // The limit counts bytes, not characters, so a name in a script that takes three bytes a
    // letter fits only 33 letters.
    if (id.empty() || id.size() > 100) return false;
    // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
    // negative there and be refused as control characters. 0x7f is the delete character.
    for (const char c : id)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// Decimal only, a minus sign allowed, so each caller tests its own range. "3000000000" does not
// fit a 32-bit int and fails with out unchanged, while "12px" fails with 12 already written.
bool parse_int(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

}  // namespace

// Shared by --vr and the settings key "vr", so both take the same words. The match is exact, case
// included, and out keeps its value on false.
bool parse_vr_choice(const std::string& text, VrChoice& out) {
    if (text == "desktop") out = VrChoice::desktop;
    else if (text == "openxr") out = VrChoice::openxr;
    else if (text == "none") out = VrChoice::none;
    else return false;
    return true;
}

// The defaults and ranges in this text are typed by hand, except the title identifier, which comes
// from rt::default_stats_title. Changing a default or a limit elsewhere means changing its line
// here too.
std::string usage_text() {
    return "usage: riffball [options]\n"
           "  --headless             run without a window\n"
           "  --autoplay             the autoplay bot plays the pinball stage, aiming its strikes\n"
           "  --autoplay-random      the same bot, striking at random moments (implies --autoplay)\n"
           "  --autoplay-seed N      varies an autoplay run (default 1)\n"
           "  --seconds S            run S seconds on a simulated clock, as fast as possible, then quit\n"
           "  --frame-rate R         simulated frames per second (default 90)\n"
           "  --events FILE          write what happens as JSON lines to FILE\n"
           "  --level-to-load N      the scene the loading scene brings up first (default 2, home)\n"
           "  --data-dir DIR         where saved progress lives (default $XDG_DATA_HOME/riffball)\n"
           "  --content DIR          the content folder (scenes, templates, assets)\n"
           "  --vr openxr|desktop|none  the VR input in the window: a headset through OpenXR, the mouse\n"
           "                         and keyboard (default), or none\n"
           "  --headset-type N       the headset type reported (default 0, none; 4096 with --vr openxr)\n"
           "  --hand left|right|none the dominant hand it reports (default right)\n"
           "  --record-input FILE    write the VR input of every frame as JSON lines to FILE\n"
           "  --replay-input FILE    play the VR input back from a recording instead of the devices\n"
           "  --player-name NAME     the user name the local platform reports (default Player)\n"
           "  --achievements         print the unlocked achievements of the data folder and exit\n"
           "  --screenshot FILE      draw the head camera's view at the end of the run into FILE (PNG)\n"
           "  --screenshot-every T DIR  draw a picture every T seconds of the run into DIR\n"
           "  --size WxH             size of the pictures (default 1280x720)\n"
           "  --window-size WxH      the window's size (default 1280x720)\n"
           "  --fullscreen           fill the display; --windowed for a window\n"
           "  --vsync on|off         wait for the display between frames (default on)\n"
           "  --frame-time           show the frame time in the window (F3 toggles it)\n"
           "  --volume V             master volume, 0 to 1 (default 1)\n"
           "  --quality low|high     how much the drawing does (default: low on a software GL, else high)\n"
           "  --stats-url URL        the statistics service (default: the game's own, started inside it)\n"
           "  --stats-title ID       the game's title identifier at that service, 4 letters or digits\n"
           "                         (default " + std::string(rt::default_stats_title) + ")\n"
           "  --offline              send nothing to a statistics service\n"
           "  --device-id ID         log in to it with ID instead of this machine's identifier\n"
           "  --help                 print this and exit\n"
           "  --version              print the version and exit\n";
}

// On false, out may hold part of the command line, as flags before the bad one are already applied
// and some values are parsed straight into their field. The caller should use out only after true.
// A flag given twice keeps its last value.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like: "--events --headless" names a file
        // "--headless". Moving i makes the loop skip the value, while a still refers to the flag
        // itself, so later messages name the right one.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // A path flag given "" would quietly mean the default (the player's own data folder).
        auto path_value = [&](std::string& v) {
            if (!value(v)) return false;
            if (v.empty()) {
                error = a + " needs a path, not an empty one";
                return false;
            }
            return true;
        };
        std::string v;
        // Does not end the loop, so a bad argument after --help is still an error. main looks at
        // show_help once the parse has succeeded.
        if (a == "--help" || a == "-h") {
            out.show_help = true;
        } else if (a == "--version") {
            out.show_version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--autoplay") {
            out.autoplay = true;
        } else if (a == "--autoplay-random") {
            // Sets both fields because main starts the bot on autoplay alone and only passes
            // autoplay_random on to it.
            out.autoplay = true;
            out.autoplay_random = true;
        } else if (a == "--autoplay-seed") {
            if (!value(v)) return false;
            if (!parse_int(v, out.autoplay_seed)) {
                error = "--autoplay-seed needs a whole number, not '" + v + "'";
                return false;
            }
        } else if (a == "--seconds") {
            // Parsed into a local because seconds is optional: unset means run until told to quit,
            // and 0 is a real length. In a window, 0 seconds means no frames are run at all.
            double s = 0;
            if (!value(v)) return false;
            if (!parse_number(v, s) || s < 0 || s > max_run_seconds) {
                error = "--seconds needs a number of seconds from 0 to 1000000, not '" + v + "'";
                return false;
            }
            out.seconds = s;
        } else if (a == "--frame-rate") {
            if (!value(v)) return false;
            // A window run lasts seconds times this rate, rounded: 10 seconds at 90 is 900 frames.
            // The largest pair, 1000000 seconds at 10000, is 10^10 frames, far below 2^53, up to
            // which a double holds whole numbers exactly.
            if (!parse_number(v, out.frame_rate) || out.frame_rate < 1 || out.frame_rate > 10000) {
                error = "--frame-rate needs frames per second between 1 and 10000, not '" + v + "'";
                return false;
            }
        } else if (a == "--events") {
            if (!path_value(v)) return false;
            out.events_file = v;
        } else if (a == "--data-dir") {
            if (!path_value(v)) return false;
            out.data_dir = v;
        } else if (a == "--content") {
            if (!path_value(v)) return false;
            out.content_dir = v;
        } else if (a == "--level-to-load") {
            if (!value(v)) return false;
            // 0 is the loading scene itself: it would bring itself up again every frame.
            if (!parse_int(v, out.level_to_load) || out.level_to_load < 1) {
                error = "--level-to-load needs a build index (1 or more; 0 is the loading scene), not '" + v + "'";
                return false;
            }
        } else if (a == "--headset-type") {
            if (!value(v)) return false;
            int type = 0;
            if (!parse_int(v, type) || type < 0) {
                error = "--headset-type needs a headset type number (0 or more), not '" + v + "'";
                return false;
            }
            out.headset_type = type;
            // Records that the number was typed, since 0 is also the default. main reports 4096 to
            // the headset backend when no type was given, but keeps a typed 0.
            out.headset_type_given = true;
        } else if (a == "--vr") {
            if (!value(v)) return false;
            if (!parse_vr_choice(v, out.vr)) {
                error = "--vr needs openxr, desktop or none, not '" + v + "'";
                return false;
            }
            // Marks the choice as typed on the command line. The checks after the loop apply only
            // then, not to a choice that came from the settings file.
            out.vr_given = true;
        } else if (a == "--hand") {
            if (!value(v)) return false;
            if (v == "left") out.hand = rt::Hand::left;
            else if (v == "right") out.hand = rt::Hand::right;
            else if (v == "none") out.hand = rt::Hand::none;
            else {
                error = "--hand needs left, right or none, not '" + v + "'";
                return false;
            }
        } else if (a == "--player-name") {
            if (!value(v)) return false;
            // main reads an empty player_name as not given, so an empty one here would be dropped
            // without a word.
            if (v.empty()) {
                error = "--player-name needs a non-empty name";
                return false;
            }
            out.player_name = v;
        } else if (a == "--achievements") {
            out.list_achievements = true;
        } else if (a == "--screenshot") {
            if (!path_value(v)) return false;
            out.screenshot = v;
        } else if (a == "--screenshot-every") {
            // The one flag with two values, the interval and then the folder: "--screenshot-every
            // 0.5 shots" draws two pictures a second of game time into shots. Each read moves i on
            // by one, so the order of the two is fixed.
            if (!value(v)) return false;
            if (!parse_number(v, out.screenshot_every) || out.screenshot_every <= 0) {
                error = "--screenshot-every needs a number of seconds above 0, not '" + v + "'";
                return false;
            }
            if (!path_value(v)) return false;
            out.screenshot_dir = v;
        } else if (a == "--size") {
            if (!value(v)) return false;
            const size_t x = v.find('x');
            int w = 0, h = 0;
            // The test for a missing x must come first: npos + 1 wraps to 0, and the second substr
            // would then read the whole text. "1280x720" splits into 1280 and 720; "1280x720x2"
            // fails because "720x2" is not a whole number, and "x720" because its width is empty.
            if (x == std::string::npos || !parse_int(v.substr(0, x), w) || !parse_int(v.substr(x + 1), h) || w < 1 ||
                h < 1 || w > 8192 || h > 8192) {
                error = "--size needs WIDTHxHEIGHT in pixels (1 to 8192 each), not '" + v + "'";
                return false;
            }
            out.picture_width = w;
            out.picture_height = h;
        } else if (a == "--window-size") {
            if (!value(v)) return false;
            const size_t x = v.find('x');
            int w = 0, h = 0;
            // Split as for --size but with other limits. These match the window_size key in
            // config.cpp, so the two places have to change together.
            if (x == std::string::npos || !parse_int(v.substr(0, x), w) || !parse_int(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 16384 || h > 16384) {
                error = "--window-size needs WIDTHxHEIGHT (64 to 16384 each), not '" + v + "'";
                return false;
            }
            out.window_width = w;
            out.window_height = h;
        } else if (a == "--fullscreen" || a == "--windowed") {
            // --windowed is not just the default spelled out: it turns off a "fullscreen": true
            // that came from the settings file. When both flags are given, the later one wins.
            out.fullscreen = a == "--fullscreen";
        } else if (a == "--vsync") {
            if (!value(v)) return false;
            if (v != "on" && v != "off") {
                error = "--vsync needs on or off, not '" + v + "'";
                return false;
            }
            out.vsync = v == "on";
        } else if (a == "--quality") {
            if (!value(v)) return false;
            if (!rt::parse_draw_quality(v, out.quality)) {
                error = "--quality needs low or high, not '" + v + "'";
                return false;
            }
        } else if (a == "--frame-time") {
            out.frame_time_overlay = true;
        } else if (a == "--volume") {
            if (!value(v)) return false;
            double volume = 0;
            // The range is tested on the double, before the value is narrowed to float. The
            // settings key "volume" has the same range.
            if (!parse_number(v, volume) || volume < 0 || volume > 1) {
                error = "--volume needs a number from 0 to 1, not '" + v + "'";
                return false;
            }
            out.volume = static_cast<float>(volume);
        } else if (a == "--stats-url") {
            if (!value(v)) return false;
            std::string problem;
            // problem comes back as the rest of a sentence about the address; the message here
            // puts the flag's name before it, and the settings file's message puts "it".
            if (!rt::valid_stats_url(v, problem)) {
                error = "--stats-url " + problem + ", not '" + v + "'";
                return false;
            }
            out.stats_url = v;
        } else if (a == "--stats-title") {
            if (!value(v)) return false;
            if (!rt::valid_stats_title(v)) {
                error = "--stats-title needs 4 letters or digits, not '" + v + "'";
                return false;
            }
            out.stats_title = v;
        } else if (a == "--offline") {
            out.offline = true;
        } else if (a == "--device-id") {
            if (!value(v)) return false;
            // The message does not quote the value as the others do, since it may hold the very
            // control characters that were refused.
            if (!valid_device_id(v)) {
                error = "--device-id needs 1 to 100 bytes of text without control characters";
                return false;
            }
            out.device_id = v;
        } else if (a == "--record-input") {
            if (!path_value(v)) return false;
            out.record_input = v;
        } else if (a == "--replay-input") {
            if (!path_value(v)) return false;
            out.replay_input = v;
        } else {
            // Arguments without dashes end here too: the program takes no bare file names.
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Runs after the loop, so "--vr openxr --headless" and "--headless --vr openxr" are refused
    // alike. An openxr from the settings file passes, and main then leaves the headset out when a
    // recording or the bot plays.
    if (out.vr == VrChoice::openxr && out.vr_given) {
        // The headset plays in the window's GL context; what replaces its input cannot go with it.
        if (out.headless || !out.screenshot.empty() || out.screenshot_every > 0) {
            error = "--vr openxr plays in the headset, which needs the window: leave out --headless, --screenshot "
                    "and --screenshot-every";
            return false;
        }
        if (!out.replay_input.empty() || out.autoplay) {
            // One message serves both flags; when both were given it names --autoplay. The
            // std::string around the choice is what lets the texts be joined with +.
            error = std::string(out.autoplay ? "--autoplay" : "--replay-input") +
                    " plays instead of the devices, so it cannot go with --vr openxr";
            return false;
        }
    }
    // main reads *options.seconds without testing it when it takes pictures, and relies on this
    // check for that.
    if ((!out.screenshot.empty() || out.screenshot_every > 0) && !out.seconds) {
        error = "--screenshot and --screenshot-every need --seconds: pictures are taken at game times";
        return false;
    }
    return true;
}

namespace {

namespace fs = std::filesystem;

// Whether two paths name one file: by identity when both exist (a link, "./F" and "F" alike),
// else by their resolved spelling.
bool same_file(const fs::path& a, const fs::path& b) {
    // stat follows links, so a link and its target give the same pair. Both numbers are needed,
    // because an inode number is unique only within its device.
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec_a, ec_b;
    const fs::path ra = fs::weakly_canonical(a, ec_a), rb = fs::weakly_canonical(b, ec_b);
    // A path that cannot be resolved counts as a different file, so a failed lookup does not turn
    // the run down by itself.
    return !ec_a && !ec_b && ra == rb;
}

}  // namespace

// main calls this once, before the settings file is read. That is enough because no field used
// here has a key in that file; a new key for one of them would need the check to run again.
bool check_files(const Options& options, std::string& error) {
    struct Named {
        const char* flag;
        fs::path path;
    };
    // Empty paths never get here: the flags refuse an empty value.
    std::vector<Named> outputs;
    // Gathers only the outputs that were asked for, each with its flag for the messages. A new
    // flag that writes a file belongs in this list to be compared with the others and with the
    // recording.
    for (const Named& o : {Named{"--events", options.events_file}, Named{"--record-input", options.record_input},
                           Named{"--screenshot", options.screenshot}})
        if (!o.path.empty()) outputs.push_back(o);
    if (!options.replay_input.empty()) {
        std::error_code ec;
        const auto status = fs::status(options.replay_input, ec);
        // A missing recording passes, as exists is false for it; this refuses only what is there
        // and is not a regular file. The clock is read further down, after a pipe or device has
        // been turned away.
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            error = "--replay-input needs a recording file; " + options.replay_input.string() +
                    " is not a regular file (a pipe or a device cannot be replayed)";
            return false;
        }
        // A simulated run at another frame rate than the recording's would drift from it.
        rt::RecordingClock recorded;
        // Compared only when --seconds sets the simulated clock and the recording's own clock can
        // be read. A recording made at 72 and replayed at the default 90 is refused, with the
        // advice to add --frame-rate 72.
        if (options.seconds && rt::read_recording_clock(options.replay_input, recorded) &&
            (recorded.simulated || recorded.paced) && recorded.frame_rate != options.frame_rate) {
            // Ample room: a number printed with %g takes at most 13 characters, and the words
            // around the two take fewer than 80.
            char rates[160];
            std::snprintf(rates, sizeof rates, "was recorded at %g frames a second; replay it with --frame-rate %g",
                          recorded.frame_rate, recorded.frame_rate);
            error = "--replay-input " + options.replay_input.string() + " " + rates;
            return false;
        }
        for (const Named& o : outputs) {
            if (same_file(o.path, options.replay_input)) {
                error = std::string(o.flag) + " and --replay-input name the same file (" + o.path.string() +
                        "): the recording would be overwritten while it plays";
                return false;
            }
        }
    }
    // Starting j after i tests each pair once and spares a file from being compared with itself.
    // With three outputs the pairs are 0-1, 0-2 and 1-2.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (same_file(outputs[i].path, outputs[j].path)) {
                error = std::string(outputs[i].flag) + " and " + outputs[j].flag + " name the same file (" +
                        outputs[i].path.string() + ")";
                return false;
            }
    // An empty data_dir means the default folder and is not looked at here. A folder that does not
    // exist yet passes; only an existing path of another kind, such as a plain file, is refused.
    if (!options.data_dir.empty()) {
        std::error_code ec;
        if (fs::exists(options.data_dir, ec) && !fs::is_directory(options.data_dir, ec)) {
            error = "--data-dir needs a folder; " + options.data_dir.string() + " is not one";
            return false;
        }
    }
    return true;
}
