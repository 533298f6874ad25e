/*
 * Matches a JSON string against a list of names and reports its position, building the list of
 * choices first because both failure messages quote it.
 */
#include "runtime/render/enum_field.h"

#include <nlohmann/json.hpp>

namespace rt::detail {

bool decode_name(const nlohmann::json& j, std::span<const std::string_view> names, size_t& index,
                 DecodeContext& ctx) {
    std::string choices;
    for (std::string_view n : names) choices += (choices.empty() ? "\"" : ", \"") + std::string(n) + "\"";
    if (!j.is_string()) return ctx.fail("expected one of " + choices + ", got " + describe_json(j));
    const auto& text = j.get_ref<const std::string&>();
    // Counts up to the first match: "sphere" among "box", "sphere" gives 1.
    index = 0;
    for (std::string_view n : names) {
        if (text == n) return true;
        ++index;
    }
    return ctx.fail("\"" + text + "\" is not one of " + choices);
}

}  // namespace rt::detail
