/*
 * Converts a label's anchor to and from its JSON name, both ways through one table of names kept
 * in the enumerators' order.
 */
#include "runtime/components/text_label.h"

#include "runtime/render/enum_field.h"

namespace rt {

namespace {
constexpr std::string_view anchor_names[] = {"center", "top_left", "top", "top_right"};
}  // namespace

bool decode(const nlohmann::json& j, TextAnchor& out, DecodeContext& ctx) {
    return detail::decode_enum(j, out, anchor_names, ctx);
}
std::string encode(TextAnchor anchor) { return detail::encode_enum(anchor, anchor_names); }

}  // namespace rt
