// Designer-set fields: how a field of a registered type is read from a scene file and written
// back. Each field type has a `decode` overload (scene-file value into the field) and an
// `encode` overload (the field as JSON text); new field types add their own pair.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/handle.h"
#include "runtime/base/math.h"

namespace rt {

class SceneObject;

/// A reference in a scene file, resolved once every object of the load exists.
struct ReferenceFixup {
    std::string target_id;  // an object id, or a part id, of the same scene
    std::string scope;      // id prefix of the template instance the field belongs to
    std::string where;      // file, object and field, for messages
    void* slot;             // the Ref<T> to fill
    /// Fills the slot when `target` is of the wanted type; false otherwise.
    bool (*assign)(void* slot, Referable* target);
    bool wants_object;      // the field is a reference to a scene object
    std::string_view wanted;  // the wanted type, for messages
};

/// What a decoder needs besides the value: where to queue references, where to put errors.
struct DecodeContext {
    std::string scope;
    std::string where;  // "<file>: object '<id>': <Type>.<field>", for messages about references
    std::vector<ReferenceFixup>* fixups = nullptr;
    std::string error;  // set by a decoder that fails
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
};

/// A short description of a JSON value's type for messages: "a string", "an array", ...
std::string describe_json(const nlohmann::json& value);
/// At most `limit` characters of a name or key from a file, for messages (cut with "..."), with
/// control characters written as escapes ("\n"), so the message stays one line.
std::string text_excerpt(std::string_view text, size_t limit = 80);
/// At most `limit` characters of a value's JSON text, for messages ("[1, 2, 3, ..." cut with "...").
std::string json_excerpt(const nlohmann::json& value, size_t limit = 40);
/// A JSON number as a float: false when it is not a number or lies beyond the float range
/// (messages then name the value).
bool json_to_float(const nlohmann::json& value, float& out);

// --- decode: scene-file value into a field. False (with ctx.error set) on a wrong value. ---
bool decode(const nlohmann::json& j, bool& out, DecodeContext& ctx);
bool decode(const nlohmann::json& j, int32_t& out, DecodeContext& ctx);
bool decode(const nlohmann::json& j, float& out, DecodeContext& ctx);
bool decode(const nlohmann::json& j, std::string& out, DecodeContext& ctx);
bool decode(const nlohmann::json& j, Vec3& out, DecodeContext& ctx);
bool decode(const nlohmann::json& j, Quat& out, DecodeContext& ctx);
bool decode(const nlohmann::json& j, Color& out, DecodeContext& ctx);

// --- encode: a field as JSON text ---
std::string encode(bool v);
std::string encode(int32_t v);
std::string encode(float v);
std::string encode(const std::string& v);
std::string encode(Vec3 v);
std::string encode(Quat v);
std::string encode(Color v);

namespace detail {
bool decode_reference(const nlohmann::json& j, DecodeContext& ctx, ReferenceFixup fixup);
std::string encode_reference(Referable* target);
bool is_array(const nlohmann::json& j);
size_t array_size(const nlohmann::json& j);
const nlohmann::json& array_at(const nlohmann::json& j, size_t i);
template <class T>
constexpr bool is_scene_object = std::is_same_v<T, SceneObject>;
}  // namespace detail

/// The C++ name of T without namespaces, for messages ("TextLabel").
template <class T>
constexpr std::string_view type_label() {
    std::string_view p = __PRETTY_FUNCTION__;
    size_t start = p.find("T = ") + 4;
    size_t end = p.find_first_of(";]", start);
    std::string_view full = p.substr(start, end - start);
    size_t colon = full.rfind("::");
    return colon == std::string_view::npos ? full : full.substr(colon + 2);
}

/// A reference field: the scene file gives the id of an object (the first part of the
/// field's type on it is taken) or of a part; null or "" leaves it empty.
template <class T>
bool decode(const nlohmann::json& j, Ref<T>& out, DecodeContext& ctx) {
    ReferenceFixup f{};
    f.slot = &out;
    f.assign = [](void* slot, Referable* target) {
        T* t = dynamic_cast<T*>(target);
        if (!t) return false;
        *static_cast<Ref<T>*>(slot) = Ref<T>(t);
        return true;
    };
    f.wants_object = detail::is_scene_object<T>;
    f.wanted = type_label<T>();
    return detail::decode_reference(j, ctx, std::move(f));
}
template <class T>
std::string encode(const Ref<T>& r) {
    return detail::encode_reference(r.get());
}

/// A list field: a JSON array of the element's values.
template <class T>
bool decode(const nlohmann::json& j, std::vector<T>& out, DecodeContext& ctx) {
    if (!detail::is_array(j)) return ctx.fail("expected an array, got " + describe_json(j));
    out.clear();
    out.resize(detail::array_size(j));  // sized once, so queued references stay valid
    for (size_t i = 0; i < out.size(); ++i) {
        if (!decode(detail::array_at(j, i), out[i], ctx)) {
            ctx.error = "element " + std::to_string(i) + ": " + ctx.error;
            return false;
        }
    }
    return true;
}
template <class T>
std::string encode(const std::vector<T>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ",";
        s += encode(v[i]);
    }
    return s + "]";
}

}  // namespace rt
