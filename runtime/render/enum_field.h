// Enum fields written in scene files as one of a fixed set of names ("box", "sphere", ...).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "runtime/scene/fields.h"

namespace rt::detail {

/// Reads one of `names` into `index`; otherwise fails naming the value and every choice.
bool decode_name(const nlohmann::json& j, std::span<const std::string_view> names, size_t& index,
                 DecodeContext& ctx);

/// Decodes an enum whose values are 0, 1, ... in the order of `names`.
template <class E>
bool decode_enum(const nlohmann::json& j, E& out, std::span<const std::string_view> names, DecodeContext& ctx) {
    size_t index = 0;
    if (!decode_name(j, names, index, ctx)) return false;
    out = static_cast<E>(index);
    return true;
}

template <class E>
std::string encode_enum(E value, std::span<const std::string_view> names) {
    const auto index = static_cast<size_t>(value);
    return index < names.size() ? encode(std::string(names[index])) : "null";
}

}  // namespace rt::detail
