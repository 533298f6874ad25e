// Keyframed transform animations: content/anim/<name>.json, a set of named states that an
// Animator plays on its object's local transform.
//
//     {"states": [
//       {"name": "drums", "duration": 0.5, "loop": true,
//        "keys": [{"time": 0,    "position": [0, 0, 0], "euler": [0, 0, 0], "scale": 1},
//                 {"time": 0.25, "position": [0, 0.1, 0], "euler": [10, 0, 0], "scale": 1},
//                 {"time": 0.5,  "position": [0, 0, 0], "euler": [0, 0, 0], "scale": 1}]}
//     ]}
//
// A channel (position, rotation as "rotation" [x, y, z, w] or "euler" degrees, scale) is animated
// when every key of the state gives it and left alone when none does; anything in between is
// refused at load, so a pose can never come half from nowhere.
//
// A state may instead play a clip of the glTF model its animator drives (the renderer with a
// model on the animator's object, or the first one below it), as fast as `speed` says; its
// length is the clip's:
//
//     {"name": "headbang", "clip": "headbang", "loop": true, "speed": 1.2}
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/math.h"
#include "runtime/scene/resources.h"

namespace rt {

struct AnimationKey {
    float time = 0;  // seconds from the state's start
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

/// One pose at a time of a state.
struct AnimationPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

struct AnimationState {
    /// Which channels the keys carry.
    enum Channels : uint8_t { position = 1, rotation = 2, scale = 4 };

    std::string name;
    float duration = 1;  // seconds, more than 0; normalised time 1 is its end (a clip's: its own)
    bool loop = false;   // wraps at the end instead of holding the last pose
    uint8_t channels = 0;
    std::vector<AnimationKey> keys;  // at least one, times rising, all within 0 to duration; none for a clip
    std::string clip;    // a clip of the driven model instead of keys; empty for none
    float speed = 1;     // how fast a clip plays, more than 0

    /// The pose `seconds` into one pass (kept within 0 to duration), linear between keys,
    /// rotations along the shorter way; before the first key the first, after the last the last.
    AnimationPose sample(float seconds) const;
};

struct AnimationSet {
    std::string name;
    std::vector<AnimationState> states;

    /// The state called `state`, or null.
    const AnimationState* find(std::string_view state) const;
};
template <>
struct AssetTraits<AnimationSet> {
    static constexpr std::string_view kind = "animation", folder = "anim", extension = ".json";
    static std::shared_ptr<const AnimationSet> load(const std::filesystem::path& file, std::string& error);
};

/// Reads an animation set from its JSON document; null with `error` naming `label`, the state and
/// the key when it is not usable. For the loader and for tests.
std::shared_ptr<const AnimationSet> parse_animation_set(const nlohmann::json& document, const std::string& label,
                                                        std::string& error);

}  // namespace rt
