/*
 * Reads and writes a light's kind by name through one table, whose order follows the enumerators
 * of Light::Kind.
 */
#include "runtime/render/light.h"

#include "runtime/render/enum_field.h"

namespace rt {

namespace {
constexpr std::string_view kind_names[] = {"directional", "point", "spot", "mirror_ball"};
}

bool decode(const nlohmann::json& j, Light::Kind& out, DecodeContext& ctx) {
    return detail::decode_enum(j, out, kind_names, ctx);
}
std::string encode(Light::Kind kind) { return detail::encode_enum(kind, kind_names); }

}  // namespace rt
