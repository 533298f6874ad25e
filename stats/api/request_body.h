// Reading a request's JSON body strictly: a member of the wrong type, a number that is not a whole
// 32-bit one, or text that is not what a field allows is an ApiError naming the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stats/api/api_error.h"

namespace stats {

class RequestBody {
public:
    /// Parses `body`, which must be one JSON object (an empty body reads as {}). Throws ApiError.
    explicit RequestBody(const std::string& body);
    /// A member of an object inside the body, read with the same rules; `path` names it in errors.
    RequestBody(const nlohmann::json& object, std::string path) : json_(object), path_(std::move(path)) {}
    RequestBody(const RequestBody&) = delete;  // it may refer to the document it owns
    RequestBody& operator=(const RequestBody&) = delete;

    bool has(std::string_view name) const;
    std::string string(std::string_view name) const;  // required
    std::optional<std::string> optional_string(std::string_view name) const;
    bool optional_bool(std::string_view name, bool fallback) const;
    /// A whole number from `min` to `max`; `fallback` when absent, required when there is none.
    int64_t integer(std::string_view name, int64_t min, int64_t max, std::optional<int64_t> fallback = {}) const;
    /// An array member; absent reads as empty.
    const nlohmann::json& array(std::string_view name) const;
    /// An object member; absent reads as an empty object.
    RequestBody object(std::string_view name) const;
    /// "names[2]" or "profile.show_locations", for error messages.
    std::string path(std::string_view name) const { return path_.empty() ? std::string(name) : path_ + "." + std::string(name); }

    /// Reads an array element that must be a whole number from `min` to `max`.
    static int64_t integer_of(const nlohmann::json& value, const std::string& path, int64_t min, int64_t max);
    static std::string string_of(const nlohmann::json& value, const std::string& path);

private:
    const nlohmann::json* find(std::string_view name) const;

    nlohmann::json owned_;
    const nlohmann::json& json_;
    std::string path_;
};

}  // namespace stats
