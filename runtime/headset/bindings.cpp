/*
 * Reads the bindings file into a list of profiles, checking each field on the way and stopping at
 * the first mistake with a message that says where it is. Every action name is turned into its row
 * in action_table, and every path into a full one below /user/hand/left or /user/hand/right.
 * Entries gather in a local list that replaces the caller's only once the whole file has passed,
 * so a failed read leaves `out` as it was.
 */
#include "runtime/headset/bindings.h"

#include <nlohmann/json.hpp>

#include "runtime/headset/headset_actions.h"
#include "runtime/scene/fields.h"
#include "runtime/scene/json_file.h"

namespace rt::headset {
namespace {

using nlohmann::json;

// OpenXR's path characters: lower-case letters, digits, '-', '_', '.', and '/' between parts.
bool valid_path_text(const std::string& path) {
    // The empty test comes first because front() and back() need a character.
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    // Remembers the last character so that an empty part, as in "a//b", is refused.
    char previous = '/';
    for (const char c : path) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '/';
        if (!ok || (c == '/' && previous == '/')) return false;
        previous = c;
    }
    return true;
}

}  // namespace

bool read_bindings(const std::filesystem::path& file, std::vector<ProfileBindings>& out, std::string& error) {
    const auto document = read_json_file(file, error);
    if (!document) return false;
    const std::string where = file.string();
    // A document that is not an object takes end() too, so it gets the same message as one without
    // "profiles".
    const auto profiles = document->is_object() ? document->find("profiles") : document->end();
    if (profiles == document->end() || !profiles->is_array()) {
        error = where + ": must hold {\"profiles\": [...]}, a list of interaction profiles and their bindings";
        return false;
    }
    std::vector<ProfileBindings> read;
    for (size_t i = 0; i < profiles->size(); ++i) {
        const json& entry = (*profiles)[i];
        // Counts from 1 for the reader; once the profile's name is known, `in` below names it
        // instead.
        const std::string at = where + ": profile " + std::to_string(i + 1);
        if (!entry.is_object()) {
            error = at + " must be an object with \"profile\" and \"bindings\"";
            return false;
        }
        ProfileBindings p;
        const auto name = entry.find("profile");
        // rfind(..., 0) == 0 tests for a prefix. substr(1) drops the leading slash, which
        // valid_path_text refuses; the bare prefix "/interaction_profiles/" still fails, by its
        // trailing slash. The is_string test must stay ahead of get_ref, which throws on other
        // types.
        if (name == entry.end() || !name->is_string() || name->get_ref<const std::string&>().rfind("/interaction_profiles/", 0) != 0 ||
            !valid_path_text(name->get_ref<const std::string&>().substr(1))) {
            error = at + ": \"profile\" must be an interaction profile path such as "
                         "\"/interaction_profiles/khr/simple_controller\", not " +
                    (name == entry.end() ? std::string("missing") : json_excerpt(*name));
            return false;
        }
        p.profile = name->get<std::string>();
        const std::string in = where + ": profile " + text_excerpt(p.profile);
        // An unknown key is an error, so a misspelt "extension" is reported rather than silently
        // leaving the profile without one.
        for (const auto& [key, value] : entry.items()) {
            if (key != "profile" && key != "bindings" && key != "extension") {
                error = in + ": \"" + text_excerpt(key) + "\" is not a field (the fields are profile, extension, bindings)";
                return false;
            }
        }
        // Optional: when absent, p.extension stays empty, which means none is needed. Only the XR_
        // prefix is checked here.
        if (const auto extension = entry.find("extension"); extension != entry.end()) {
            if (!extension->is_string() || extension->get_ref<const std::string&>().rfind("XR_", 0) != 0) {
                error = in + ": \"extension\" must name an OpenXR extension (XR_...), not " + json_excerpt(*extension);
                return false;
            }
            p.extension = extension->get<std::string>();
        }
        const auto bindings = entry.find("bindings");
        if (bindings == entry.end() || !bindings->is_object()) {
            error = in + ": \"bindings\" must be an object of action names and input paths";
            return false;
        }
        for (const auto& item : bindings->items()) {
            const std::string& action = item.key();
            const json& value = item.value();
            const size_t row = find_action(action);
            // find_action answers action_count for an unknown name, which is no valid row, so it
            // must not get past here into a Binding.
            if (row == action_count) {
                std::string names;
                for (const ActionRow& a : action_table) names += (names.empty() ? "" : ", ") + std::string(a.name);
                error = in + ": \"" + text_excerpt(action) + "\" is not an action (the actions are " + names + ")";
                return false;
            }
            // Checks one hand's path and appends its binding, or sets `error` and returns false.
            // For "left" and "input/select/click" it stores /user/hand/left/input/select/click.
            auto add = [&](const char* hand, const json& path) {
                if (!path.is_string() || !valid_path_text(path.get_ref<const std::string&>()) ||
                    path.get_ref<const std::string&>().rfind("input/", 0) != 0) {
                    error = in + ": \"" + action + "\" needs an input path below the hand such as \"input/select/click\", not " +
                            json_excerpt(path);
                    return false;
                }
                p.bindings.push_back({row, std::string("/user/hand/") + hand + "/" + path.get<std::string>()});
                return true;
            };
            // An object may name one hand or both, and a hand left out gets no binding. Any other
            // value goes to add for both hands, which refuses it unless it is a string; the right
            // hand is tried only if the left passed, so one bad path gives one message.
            if (value.is_object()) {
                for (const auto& [hand, path] : value.items()) {
                    if (hand != "left" && hand != "right") {
                        error = in + ": \"" + action + "\" gives paths for \"left\" and \"right\", not \"" + text_excerpt(hand) + "\"";
                        return false;
                    }
                    if (!add(hand == "left" ? "left" : "right", path)) return false;
                }
            } else if (!add("left", value) || !add("right", value)) {
                return false;
            }
        }
        read.push_back(std::move(p));
    }
    // An empty "profiles" array passes every check above, so it is caught here.
    if (read.empty()) {
        error = where + ": lists no interaction profile, so no controller could be used";
        return false;
    }
    // Replaces whatever the caller's list held; nothing is appended to it.
    out = std::move(read);
    return true;
}

}  // namespace rt::headset
