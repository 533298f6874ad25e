/*
 * Converts single field values between JSON and the engine's types, and words the errors when a
 * value does not fit. Each decode checks the JSON type first, then the range, and writes its
 * output only on success; failures go through ctx.fail. Vectors, rotations and colours share
 * floats() for reading and numbers() for writing. References are not looked up here but queued as
 * fixups holding the target's id.
 */
#include "runtime/scene/fields.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "runtime/object/scene_object.h"

namespace rt {

using nlohmann::json;

std::string describe_json(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "a number with a fraction";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        // Binary and discarded values land here.
        default: return "an unusual value";
    }
}

// Copies piece by piece until the text ends or the output passes the limit. With limit 8,
// "abcdefgh" comes back whole, while "abcdefghij" stops at nine characters and is cut back to keep
// = 5, giving "abcde...". A limit of 3 or less leaves only the dots of a text that does not fit.
std::string text_excerpt(std::string_view text, size_t limit) {
    // Control characters are written as escapes, so a message stays one line of plain text.
    const size_t budget = limit > 3 ? limit - 3 : 0;  // room for "..." when it is cut
    std::string out;
    size_t keep = 0;  // the longest start, cut between characters, that leaves that room
    size_t i = 0;
    for (; i < text.size() && out.size() <= limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char piece[8] = {static_cast<char>(c), '\0'};
        if (c == '\n') std::snprintf(piece, sizeof piece, "\\n");
        else if (c == '\t') std::snprintf(piece, sizeof piece, "\\t");
        else if (c == '\r') std::snprintf(piece, sizeof piece, "\\r");
        else if (c < 0x20 || c == 0x7f) std::snprintf(piece, sizeof piece, "\\x%02x", c);
        out += piece;
        // Advances only after a whole piece, so an escape such as \x1f is never split by the cut.
        if (out.size() <= budget) keep = out.size();
    }
    if (i == text.size() && out.size() <= limit) return out;
    out.resize(keep);
    return out + "...";
}

std::string json_excerpt(const json& v, size_t limit) {
    // Containers are cut while they are written, so a huge value costs no more than its excerpt.
    std::string text;
    if (v.is_array() || v.is_object()) {
        text = v.is_array() ? "[" : "{";
        size_t n = 0;
        // The limit is tested before each element, so the text may overshoot by one element and is
        // trimmed below. With limit 5, [1,2,3] is written out fully and then cut to "[1...".
        for (auto it = v.begin(); it != v.end() && text.size() <= limit; ++it, ++n) {
            if (n) text += ", ";
            if (v.is_object()) text += json(it.key()).dump() + ": ";
            text += json_excerpt(*it, limit);
        }
        text += v.is_array() ? "]" : "}";
    } else {
        // The replace handler substitutes invalid UTF-8 in a string; the default one would throw
        // while an error message is being built.
        text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    if (text.size() > limit) text = text.substr(0, limit > 3 ? limit - 3 : 0) + "...";
    return text;
}

bool json_to_float(const json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Checked as a double because converting an out-of-range value to float is undefined: 1e39 is
    // refused, while a tiny 1e-50 passes and becomes 0.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

namespace {

// Reads exactly n numbers; `what` is the expected form quoted in errors. Elements before a bad one
// are already written by then, so callers pass a local array and copy it only on success.
bool floats(const json& j, float* out, size_t n, DecodeContext& ctx, const char* what) {
    if (!j.is_array() || j.size() != n)
        return ctx.fail(std::string("expected ") + what + ", got " + describe_json(j));
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) return ctx.fail(std::string("expected ") + what + ", element " + std::to_string(i) + " is " + describe_json(j[i]));
        if (!json_to_float(j[i], out[i]))
            return ctx.fail(std::string("expected ") + what + ", element " + std::to_string(i) + " (" +
                            json_excerpt(j[i]) + ") is too large for a number here");
    }
    return true;
}

std::string number(float v) {
    // JSON has no infinity or NaN; the library would write null, which the float decoder refuses.
    if (!std::isfinite(v)) return "0";
    // The float is widened to a double and written with enough digits to read back the same: 0.1f
    // becomes 0.10000000149011612.
    json j = v;
    return j.dump();
}

std::string numbers(std::initializer_list<float> values) {
    std::string out = "[";
    for (float v : values) {
        if (out.size() > 1) out += ',';
        out += number(v);
    }
    out += ']';
    return out;
}

}  // namespace

bool decode(const json& j, bool& out, DecodeContext& ctx) {
    if (!j.is_boolean()) return ctx.fail("expected true or false, got " + describe_json(j));
    out = j.get<bool>();
    return true;
}

bool decode(const json& j, int32_t& out, DecodeContext& ctx) {
    // Goes by how the number was written: 3 is accepted, 3.0 is refused as a number with a
    // fraction.
    if (!j.is_number_integer()) return ctx.fail("expected an integer, got " + describe_json(j));
    int64_t v = j.get<int64_t>();
    // An unsigned value above the int64 range would wrap when read as signed: 18446744073709551615
    // would become -1 and pass the check below. Clamping it makes that check refuse it.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        v = std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return ctx.fail("integer " + json_excerpt(j) + " does not fit in 32 bits");
    out = static_cast<int32_t>(v);
    return true;
}

bool decode(const json& j, float& out, DecodeContext& ctx) {
    if (!j.is_number()) return ctx.fail("expected a number, got " + describe_json(j));
    if (!json_to_float(j, out)) return ctx.fail("the number " + json_excerpt(j) + " is too large for this field");
    return true;
}

bool decode(const json& j, std::string& out, DecodeContext& ctx) {
    if (!j.is_string()) return ctx.fail("expected a string, got " + describe_json(j));
    out = j.get<std::string>();
    return true;
}

bool decode(const json& j, Vec3& out, DecodeContext& ctx) {
    float v[3];
    if (!floats(j, v, 3, ctx, "[x, y, z]")) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool decode(const json& j, Quat& out, DecodeContext& ctx) {
    // Either [x, y, z, w] or {"euler": [x, y, z]} in degrees.
    if (j.is_object() && j.size() == 1 && j.contains("euler")) {
        Vec3 e;
        if (!decode(j["euler"], e, ctx)) return false;
        out = from_euler_degrees(e);
        return true;
    }
    float v[4];
    if (!floats(j, v, 4, ctx, "[x, y, z, w] or {\"euler\": [x, y, z]}")) return false;
    // The length in doubles: four floats near the float limit still make a rotation.
    double length = 0;
    for (float f : v) length += static_cast<double>(f) * f;
    length = std::sqrt(length);
    if (!(length > 0)) return ctx.fail("a rotation of all zeros is not a rotation");
    // Scaled to unit length, so [0, 0, 0, 2] is stored as [0, 0, 0, 1].
    out = Quat{static_cast<float>(v[0] / length), static_cast<float>(v[1] / length), static_cast<float>(v[2] / length),
               static_cast<float>(v[3] / length)};
    return true;
}

bool decode(const json& j, Color& out, DecodeContext& ctx) {
    // Alpha starts at 1 and keeps that value when only three numbers are given. Components are not
    // clamped, so values above 1 pass through.
    float v[4] = {1, 1, 1, 1};
    if (j.is_array() && j.size() == 3) {
        if (!floats(j, v, 3, ctx, "[r, g, b] or [r, g, b, a]")) return false;
    } else if (!floats(j, v, 4, ctx, "[r, g, b] or [r, g, b, a]")) {
        return false;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

std::string encode(bool v) { return v ? "true" : "false"; }
std::string encode(int32_t v) { return std::to_string(v); }
std::string encode(float v) { return number(v); }
// Dumping through the library adds the quotes and escapes that make the text valid JSON.
std::string encode(const std::string& v) { return json(v).dump(); }
std::string encode(Vec3 v) { return numbers({v.x, v.y, v.z}); }
// Written as four components, whichever of the two forms the rotation was read from.
std::string encode(Quat v) { return numbers({v.x, v.y, v.z, v.w}); }
std::string encode(Color v) { return numbers({v.r, v.g, v.b, v.a}); }

namespace detail {

// Queues the reference instead of resolving it, so the target need not exist yet. The caller fills
// in the rest of the fixup; the id, scope and place are added here.
bool decode_reference(const json& j, DecodeContext& ctx, ReferenceFixup fixup) {
    if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) {
        return true;  // an empty reference is allowed; the behaviour tests it
    }
    if (!j.is_string()) return ctx.fail("expected the id of an object or part (a string), got " + describe_json(j));
    // Comes after the empty case, so an empty reference is accepted even where no fixup list is
    // given.
    if (!ctx.fixups) return ctx.fail("references cannot be set here");
    fixup.target_id = j.get<std::string>();
    fixup.scope = ctx.scope;
    fixup.where = ctx.where;
    ctx.fixups->push_back(std::move(fixup));
    return true;
}

std::string encode_reference(Referable* target) {
    if (!target) return "null";
    if (auto* o = dynamic_cast<SceneObject*>(target)) return json(o->id()).dump();
    if (auto* c = dynamic_cast<Component*>(target)) {
        // A component without an id of its own is written as its object's id.
        return json(c->id().empty() ? c->object().id() : c->id()).dump();
    }
    return "null";
}

bool is_array(const json& j) { return j.is_array(); }
size_t array_size(const json& j) { return j.size(); }
// Unchecked access: j must be an array and i below array_size(j).
const json& array_at(const json& j, size_t i) { return j[i]; }

}  // namespace detail
}  // namespace rt
