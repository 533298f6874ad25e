/*
 * Turns a request's JSON text into typed values, and errors into JSON answers. The typed readers
 * share one lookup, check the type of what it finds and throw an ApiError that names the member by
 * its full path. Nested readers and returned arrays refer into the parsed document, so the reader
 * that owns it must outlive them.
 */
#include "stats/api/request_body.h"

#include "stats/api/json_writer.h"

namespace stats {
namespace {

// These two stand in for absent members. Readers hand out references to them, so they must not be
// temporaries.
const nlohmann::json empty_object = nlohmann::json::object();
const nlohmann::json empty_array = nlohmann::json::array();

nlohmann::json parse_body(const std::string& body) {
    // A body of nothing but whitespace counts as {}, so a required member is then reported as
    // missing and not as malformed JSON.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::parse_error& e) {
        // The byte, not the parser's text: that would echo the body back.
        throw ApiError{400, "malformed_json",
                       "the request body is not valid JSON (UTF-8): the fault is at byte " + std::to_string(e.byte),
                       {}};
    }
}

}  // namespace

HttpResponse error_response(const ApiError& error) {
    JsonWriter json;
    json.begin_object().key("status").value(int64_t{error.status}).key("code").value(error.code);
    json.key("message").value(error.message).key("details").begin_object();
    for (const auto& [field, problem] : error.details) json.key(field).value(problem);
    json.end_object().end_object();
    return {error.status, json.take(), error.retry_after};
}

// json_ refers to owned_, so owned_ must stay declared before json_ and be parsed first.
RequestBody::RequestBody(const std::string& body) : owned_(parse_body(body)), json_(owned_) {
    if (!json_.is_object()) throw ApiError{400, "malformed_json", "the request body must be a JSON object", {}};
}

const nlohmann::json* RequestBody::find(std::string_view name) const {
    const auto it = json_.find(name);
    // An explicit null counts as absent: it gives the fallback, or missing_field for a required
    // member, but not wrong_type.
    if (it == json_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool RequestBody::has(std::string_view name) const { return find(name) != nullptr; }

std::string RequestBody::string_of(const nlohmann::json& value, const std::string& path) {
    if (!value.is_string()) throw ApiError::field(path, "must be a string", "wrong_type");
    return value.get<std::string>();
}

std::string RequestBody::string(std::string_view name) const {
    const auto* value = find(name);
    if (!value) throw ApiError::field(path(name), "is missing", "missing_field");
    return string_of(*value, path(name));
}

std::optional<std::string> RequestBody::optional_string(std::string_view name) const {
    const auto* value = find(name);
    if (!value) return std::nullopt;
    return string_of(*value, path(name));
}

bool RequestBody::optional_bool(std::string_view name, bool fallback) const {
    const auto* value = find(name);
    if (!value) return fallback;
    if (!value->is_boolean()) throw ApiError::field(path(name), "must be true or false", "wrong_type");
    return value->get<bool>();
}

int64_t RequestBody::integer_of(const nlohmann::json& value, const std::string& path, int64_t min, int64_t max) {
    const std::string range = "from " + std::to_string(min) + " to " + std::to_string(max);
    // The test is on how the number was parsed, so 2.0 is refused as well as 2.5.
    if (!value.is_number_integer()) throw ApiError::field(path, "must be a whole number " + range, "wrong_type");
    // Checked before the signed conversion: 18446744073709551615 read as int64_t would become -1
    // and could pass a range that includes it.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(max))
        throw ApiError::field(path, "must be a whole number " + range, "out_of_range");
    const auto number = value.get<int64_t>();
    if (number < min || number > max) throw ApiError::field(path, "must be a whole number " + range, "out_of_range");
    return number;
}

int64_t RequestBody::integer(std::string_view name, int64_t min, int64_t max, std::optional<int64_t> fallback) const {
    const auto* value = find(name);
    if (!value) {
        if (fallback) return *fallback;
        throw ApiError::field(path(name), "is missing", "missing_field");
    }
    return integer_of(*value, path(name), min, max);
}

const nlohmann::json& RequestBody::array(std::string_view name) const {
    const auto* value = find(name);
    if (!value) return empty_array;
    if (!value->is_array()) throw ApiError::field(path(name), "must be an array", "wrong_type");
    return *value;
}

RequestBody RequestBody::object(std::string_view name) const {
    const auto* value = find(name);
    if (!value) return RequestBody(empty_object, path(name));
    if (!value->is_object()) throw ApiError::field(path(name), "must be an object", "wrong_type");
    // The result refers to the member in place, so it is good only while this body's document
    // lives.
    return RequestBody(*value, path(name));
}

}  // namespace stats
