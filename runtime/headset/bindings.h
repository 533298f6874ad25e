// The bindings file (content/vr/bindings.json): for each interaction profile, which input of the
// controllers feeds which of the game's actions (runtime/headset/headset_actions.h). The backend
// suggests every profile listed to the OpenXR runtime, which binds the one of the controllers in
// the player's hands; a new kind of controller is one more entry, no code.
//
//   {"profiles": [
//     {"profile": "/interaction_profiles/khr/simple_controller",
//      "bindings": {"pose": "input/aim/pose", "trigger": "input/select/click", "menu": "input/menu/click"}},
//     {"profile": "/interaction_profiles/VENDOR/CONTROLLER", "extension": "XR_VENDOR_controller",
//      "bindings": {"primary": {"left": "input/x/click", "right": "input/a/click"}, ...}}
//   ]}
//
// A binding is an input path below each hand ("input/select/click" binds /user/hand/left/... and
// /user/hand/right/...), or an object giving each hand its own ("left", "right"; either may be
// left out). `extension`, when given, names the OpenXR extension the profile needs: the profile is
// suggested only when the runtime offers it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rt::headset {

struct Binding {
    size_t action = 0;  // the row in action_table
    std::string path;   // the whole input path, /user/hand/<hand>/input/...
};

struct ProfileBindings {
    std::string profile;    // /interaction_profiles/...
    std::string extension;  // empty: none needed
    std::vector<Binding> bindings;
};

/// Reads `file`. False with `error` naming the file, the profile and the field when it cannot be
/// read, is not JSON, names an action that does not exist, or a path that is not one.
bool read_bindings(const std::filesystem::path& file, std::vector<ProfileBindings>& out, std::string& error);

}  // namespace rt::headset
