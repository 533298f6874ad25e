/*
 * Finds the player's JSON settings file, checks it key by key and merges it with the command line.
 * apply_settings_file drives this: settings_file gives the path, read_settings loads the text and
 * hands each key to apply_key, which either writes a field of Options or says what the key needs.
 * Keys go into a copy that replaces the caller's options only once the whole file has passed. The
 * command line is then parsed again over the file's values, so it must already have parsed once.
 */
#include "config.h"

#include <cstdlib>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "runtime/scene/fields.h"
#include "runtime/scene/json_file.h"

namespace {

using nlohmann::json;

// A settings file is a few lines; anything much bigger is not one.
constexpr std::uintmax_t settings_file_bytes = 64 << 10;

// Printed when a key is unknown. The list is kept by hand, so a key added to or dropped from
// apply_key needs the same change here.
constexpr const char* known_keys =
    "window_size, fullscreen, vsync, frame_time, vr, headset_type, hand, volume, quality, stats_url, stats_title";

// A value's text for a message, short enough for one line.
std::string shown(const json& value) { return rt::json_excerpt(value); }

// Leaves out untouched unless the value is a JSON true or false; 1 or "true" is refused rather
// than converted.
bool read_bool(const json& value, bool& out) {
    if (!value.is_boolean()) return false;
    out = value.get<bool>();
    return true;
}

// Applies one key to `options`; false with `problem` saying what the key needs.
bool apply_key(const std::string& key, const json& value, Options& options, std::string& problem) {
    if (key == "window_size") {
        if (value.is_array() && value.size() == 2 && value[0].is_number_integer() && value[1].is_number_integer()) {
            // Read as 64 bits so the range is tested before narrowing to int: 4294968576, which is
            // 2^32 + 1280, is refused instead of turning into 1280.
            const auto w = value[0].get<int64_t>(), h = value[1].get<int64_t>();
            if (w >= 64 && h >= 64 && w <= 16384 && h <= 16384) {
                options.window_width = static_cast<int>(w);
                options.window_height = static_cast<int>(h);
                return true;
            }
        }
        problem = "must be [width, height] in whole pixels, 64 to 16384 each";
        return false;
    }
    if (key == "fullscreen" || key == "vsync" || key == "frame_time") {
        bool& target = key == "fullscreen" ? options.fullscreen : key == "vsync" ? options.vsync : options.frame_time_overlay;
        if (read_bool(value, target)) return true;
        problem = "must be true or false";
        return false;
    }
    if (key == "headset_type") {
        // The type test comes first because get throws on a value of the wrong type. Both bounds
        // are tested in 64 bits, so the cast below keeps the value.
        if (value.is_number_integer() && value.get<int64_t>() >= 0 &&
            value.get<int64_t>() <= std::numeric_limits<int32_t>::max()) {
            options.headset_type = static_cast<int32_t>(value.get<int64_t>());
            // Lets main tell a 0 that was asked for from the default 0: with openxr it uses 4096
            // unless this is set.
            options.headset_type_given = true;
            return true;
        }
        problem = "must be a headset type number, 0 or more (0 none, 4096 to 4098 tethered, 1 to 8 standalone)";
        return false;
    }
    // vr_given stays as it was. parse_options turns down openxr beside flags such as --autoplay
    // only when --vr was typed, so a file that says openxr does not block those runs.
    if (key == "vr") {
        if (value.is_string() && parse_vr_choice(value.get<std::string>(), options.vr)) return true;
        problem = "must be \"openxr\", \"desktop\" or \"none\"";
        return false;
    }
    if (key == "hand") {
        // A value that is not text becomes "", which matches none of the three names and so ends
        // in the same message.
        const std::string hand = value.is_string() ? value.get<std::string>() : "";
        if (hand == "left") options.hand = rt::Hand::left;
        else if (hand == "right") options.hand = rt::Hand::right;
        else if (hand == "none") options.hand = rt::Hand::none;
        else {
            problem = "must be \"left\", \"right\" or \"none\"";
            return false;
        }
        return true;
    }
    if (key == "volume") {
        if (value.is_number() && value.get<double>() >= 0 && value.get<double>() <= 1) {
            options.volume = static_cast<float>(value.get<double>());
            return true;
        }
        problem = "must be a number from 0 to 1";
        return false;
    }
    if (key == "quality") {
        if (value.is_string() && rt::parse_draw_quality(value.get<std::string>(), options.quality)) return true;
        problem = "must be \"low\" or \"high\"";
        return false;
    }
    if (key == "stats_url") {
        // Empty: the game's own service, as with no key at all.
        std::string url_problem;
        if (value.is_string() && (value.get<std::string>().empty() || rt::valid_stats_url(value.get<std::string>(), url_problem))) {
            options.stats_url = value.get<std::string>();
            return true;
        }
        problem = "must be the statistics service's address, like \"https://stats.example.org\"" +
                  (url_problem.empty() ? std::string() : " (it " + url_problem + ")");
        return false;
    }
    if (key == "stats_title") {
        if (value.is_string() && rt::valid_stats_title(value.get<std::string>())) {
            options.stats_title = value.get<std::string>();
            return true;
        }
        problem = "must be the game's title identifier at the statistics service: 4 letters or digits";
        return false;
    }
    problem = std::string("is not a setting (the settings are ") + known_keys + ")";
    return false;
}

}  // namespace

std::filesystem::path settings_file() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A variable set to nothing counts as unset. The empty path returned at the end means there is
    // nowhere to look, and read_settings takes it as no file.
    if (xdg && *xdg) return std::filesystem::path(xdg) / "riffball" / "config";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config" / "riffball" / "config";
    return {};
}

bool read_settings(const std::filesystem::path& file, Options& options, std::string& message) {
    std::error_code ec;
    if (file.empty()) return true;
    // Only a missing file is no error; a folder, a link loop or a name too long are reported.
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    std::string text;
    if (!rt::read_small_file(file, settings_file_bytes, text, message)) return false;
    const std::string label = file.string() + ": not JSON";
    const auto parsed = rt::parse_json_text(text, label, message);
    if (!parsed) {
        // "<file>: not JSON: invalid JSON at line 2, column 9: ..." reads twice; say it once.
        if (const std::string twice = label + ": invalid JSON"; message.rfind(twice, 0) == 0)
            message = label + message.substr(twice.size());
        return false;
    }
    const json& document = *parsed;
    if (!document.is_object()) {
        message = file.string() + ": must hold one JSON object, {\"key\": value, ...}";
        return false;
    }
    // All or nothing: a file with one bad key is set aside whole.
    Options changed = options;
    for (const auto& [key, value] : document.items()) {
        std::string problem;
        if (!apply_key(key, value, changed, problem)) {
            // The problem texts are written to fit this sentence: {"volume": 2} gives "volume"
            // must be a number from 0 to 1, not, and then the value's excerpt.
            message = file.string() + ": \"" + rt::text_excerpt(key) + "\" " + problem + ", not " + shown(value);
            return false;
        }
    }
    options = changed;
    return true;
}

void apply_settings_file(const std::vector<std::string>& args, Options& options) {
    if (options.headless || !options.screenshot.empty() || options.screenshot_every > 0) return;
    // Starts from the defaults, not from options, where a typed value can no longer be told from a
    // default one. With volume 0.5 in the file, the second parse below gives 0.8 under --volume
    // 0.8 and leaves 0.5 when the flag is absent.
    Options with_file;
    std::string message;
    if (!read_settings(settings_file(), with_file, message)) {
        std::cerr << "riffball: " << message << "; using the default settings\n";
        with_file = Options{};
    }
    std::string error;
    if (parse_options(args, with_file, error)) options = with_file;
}
