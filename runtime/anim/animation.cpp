/*
 * Turns an animation document into checked states and samples poses from them. Loading runs from
 * the file through parse_animation_set to read_state for each state, and the first problem refuses
 * the whole set with an error that says where it lies. Because order, time range and channels are
 * checked there, sample can blend neighbouring keys without checking again. Clip states carry no
 * keys, so sampling one gives the default pose.
 */
#include "runtime/anim/animation.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "runtime/scene/fields.h"
#include "runtime/scene/json_file.h"

namespace rt {

namespace {

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// Normalised linear blend along the shorter arc: close to a slerp for the small steps between
// keys, and cheap.
Quat nlerp(Quat a, Quat b, float t) {
    // A quaternion and its negative are the same rotation. A negative dot product means b lies on
    // the far side, so flipping its sign makes the blend take the shorter way.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
    // A straight blend of two unit quaternions comes out shorter than unit length, so it is scaled
    // back to a valid rotation.
    return normalize(Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t});
}

// Reads one channel of a key with the scene files' own decoders.
template <class T>
bool read_value(const nlohmann::json& j, T& out, std::string& error) {
    DecodeContext ctx;
    if (decode(j, out, ctx)) return true;
    error = ctx.error;
    return false;
}

// Accepts one number for a uniform scale, so 2 becomes (2, 2, 2), or else a vector as the decoder
// reads it.
bool read_scale(const nlohmann::json& j, Vec3& out, std::string& error) {
    if (j.is_number()) {
        float s = 0;
        if (!json_to_float(j, s)) {
            error = "the number " + json_excerpt(j) + " is too large for a scale";
            return false;
        }
        out = {s, s, s};
        return true;
    }
    return read_value(j, out, error);
}

bool read_state(const nlohmann::json& j, AnimationState& state, std::string& error) {
    if (!j.is_object()) {
        error = "a state is an object with \"name\", \"duration\", \"loop\" and \"keys\" (or \"clip\")";
        return false;
    }
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
        error = "a state needs a \"name\"";
        return false;
    }
    state.name = j["name"].get<std::string>();
    const std::string where = "state \"" + text_excerpt(state.name) + "\": ";
    // Checked before either branch reads it, because value() throws on an entry of the wrong type.
    if (j.contains("loop") && !j["loop"].is_boolean()) {
        error = where + "\"loop\" is true or false";
        return false;
    }
    if (j.contains("clip")) {
        if (!j["clip"].is_string() || j["clip"].get<std::string>().empty()) {
            error = where + "\"clip\" names a clip of the model (a string)";
            return false;
        }
        // A clip state returns before the key checks below, so keys or a duration given beside the
        // clip would be ignored silently; they are refused instead.
        if (j.contains("keys") || j.contains("duration")) {
            error = where + "a clip state takes its keys and duration from the clip: give \"clip\" or \"keys\", not both";
            return false;
        }
        state.clip = j["clip"].get<std::string>();
        state.loop = j.value("loop", false);
        if (j.contains("speed")) {
            // Without a "speed" the state keeps its default of 1.
            if (!json_to_float(j["speed"], state.speed) || !(state.speed > 0)) {
                error = where + "\"speed\" is a number more than 0";
                return false;
            }
        }
        return true;
    }
    if (!j.contains("duration") || !json_to_float(j["duration"], state.duration) || !(state.duration > 0)) {
        error = where + "needs \"duration\": its length in seconds, more than 0";
        return false;
    }
    state.loop = j.value("loop", false);
    if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty()) {
        error = where + "needs \"keys\": a list of at least one key";
        return false;
    }
    for (size_t i = 0; i < j["keys"].size(); ++i) {
        const nlohmann::json& k = j["keys"][i];
        const std::string at = where + "key " + std::to_string(i) + ": ";
        AnimationKey key;
        if (!k.is_object() || !k.contains("time") || !json_to_float(k["time"], key.time)) {
            error = at + "needs \"time\" in seconds";
            return false;
        }
        if (key.time < 0 || key.time > state.duration) {
            error = at + "\"time\" must lie within 0 and the state's duration";
            return false;
        }
        // Equal times pass: two keys at 0.25 make a jump, with the first ending the blend before
        // it and the second holding from 0.25 on.
        if (!state.keys.empty() && key.time < state.keys.back().time) {
            error = at + "keys must come in time order";
            return false;
        }
        if (k.contains("rotation") && k.contains("euler")) {
            error = at + "give \"rotation\" or \"euler\", not both";
            return false;
        }
        // Collects one bit per channel given, for example position and scale as 1 + 4 = 5. A
        // channel left out keeps the key's default value.
        uint8_t channels = 0;
        std::string problem;
        if (k.contains("position")) {
            channels |= AnimationState::position;
            if (!read_value(k["position"], key.position, problem)) {
                error = at + "position: " + problem;
                return false;
            }
        }
        if (k.contains("rotation") || k.contains("euler")) {
            channels |= AnimationState::rotation;
            const bool euler = k.contains("euler");
            // Wraps the bare euler value in an object, the form in which the rotation decoder
            // takes degrees.
            const nlohmann::json value = euler ? nlohmann::json{{"euler", k["euler"]}} : k["rotation"];
            if (!read_value(value, key.rotation, problem)) {
                error = at + (euler ? "euler: " : "rotation: ") + problem;
                return false;
            }
        }
        if (k.contains("scale")) {
            channels |= AnimationState::scale;
            if (!read_scale(k["scale"], key.scale, problem)) {
                error = at + "scale: " + problem;
                return false;
            }
        }
        // Key 0 fixes the channel set. If it gave 5, a later key with position alone gives 1 and
        // is refused.
        if (i == 0) {
            state.channels = channels;
        } else if (channels != state.channels) {
            error = at + "gives other channels than key 0 (position, rotation, scale: every key the same)";
            return false;
        }
        state.keys.push_back(key);
    }
    return true;
}

}  // namespace

// Blends all three channels whatever the keys gave, so a caller must consult `channels` to know
// which parts of the pose count.
AnimationPose AnimationState::sample(float seconds) const {
    AnimationPose pose;
    if (keys.empty()) return pose;
    const float t = std::clamp(seconds, 0.0f, duration);
    // The first key later than t; keys are few, so a linear walk beats a search.
    size_t next = 0;
    while (next < keys.size() && keys[next].time <= t) ++next;
    // With keys at 0, 0.25 and 0.5 and t = 0.3, next is 2, so a is key 1, b is key 2 and f is 0.05
    // / 0.25 = 0.2. Before the first key, or from the last one on, a and b are the same key.
    const AnimationKey& a = keys[next == 0 ? 0 : next - 1];
    const AnimationKey& b = keys[next == keys.size() ? keys.size() - 1 : next];
    const float span = b.time - a.time;
    // The span is 0 when both ends are the same key, and the division must then be avoided.
    const float f = span > 0 ? (t - a.time) / span : 0.0f;
    pose.position = lerp(a.position, b.position, f);
    pose.rotation = nlerp(a.rotation, b.rotation, f);
    pose.scale = lerp(a.scale, b.scale, f);
    return pose;
}

const AnimationState* AnimationSet::find(std::string_view state) const {
    for (const AnimationState& s : states)
        if (s.name == state) return &s;
    return nullptr;
}

std::shared_ptr<const AnimationSet> parse_animation_set(const nlohmann::json& document, const std::string& label,
                                                        std::string& error) {
    if (!document.is_object() || !document.contains("states") || !document["states"].is_array()) {
        error = label + ": an animation needs \"states\": a list of states";
        return nullptr;
    }
    auto set = std::make_shared<AnimationSet>();
    for (const nlohmann::json& j : document["states"]) {
        AnimationState state;
        std::string problem;
        if (!read_state(j, state, problem)) {
            error = label + ": " + problem;
            return nullptr;
        }
        // find returns the first match, so a second state of the same name could not be reached.
        if (set->find(state.name)) {
            error = label + ": two states are called \"" + text_excerpt(state.name) + "\"";
            return nullptr;
        }
        set->states.push_back(std::move(state));
    }
    return set;
}

std::shared_ptr<const AnimationSet> AssetTraits<AnimationSet>::load(const std::filesystem::path& file,
                                                                      std::string& error) {
    auto doc = read_json_file(file, error);
    if (!doc) return nullptr;
    auto parsed = parse_animation_set(*doc, file.string(), error);
    if (!parsed) return nullptr;
    // The parsed set is const, so it is copied to give it a name: the file name without folder or
    // extension, "stage" for stage.json.
    auto set = std::make_shared<AnimationSet>(*parsed);
    set->name = file.stem().string();
    return set;
}

}  // namespace rt
