#include "runtime/app/event_stream.h"

#include <charconv>
#include <cmath>
#include <string>

#include "runtime/base/services.h"

namespace rt {
namespace {

// The JSON library's number writer can give more digits than a number needs (153.334187 as
// 153.33418699999999); std::to_chars gives the shortest text that reads back to the same value.
void write_number(std::string& out, double v) {
    if (!std::isfinite(v)) {  // JSON has no infinities: as the library writes them
        out += "null";
        return;
    }
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, v).ptr;  // 32 holds any double
    const std::string_view written(text, static_cast<size_t>(end - text));
    out += written;
    // Still a fraction to a reader that tells 2 from 2.0.
    if (written.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_text(std::string& out, std::string_view text) {
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Compact JSON with the numbers written as above; strings and the rest through the library's
// writer (escaped, text that is not UTF-8 replaced).
template <class Json>
void write_value(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_float: write_number(out, v.template get<double>()); break;
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : v.items()) {
                if (!first) out += ',';
                first = false;
                write_text(out, key);
                out += ':';
                write_value(out, value);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ',';
                write_value(out, v[i]);
            }
            out += ']';
            break;
        }
        default: out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace

EventStream& events() { return detail::require(detail::services().events, "the event stream"); }

EventStream::~EventStream() {
    if (out_) std::fclose(out_);
}

bool EventStream::open(const std::filesystem::path& file) {
    if (out_) std::fclose(out_);
    out_ = std::fopen(file.c_str(), "w");
    return out_ != nullptr;
}

void EventStream::emit(std::string_view event, const nlohmann::json& fields) {
    if (!out_) return;
    nlohmann::ordered_json line;
    line["frame"] = frame_;
    line["time"] = std::round(time_ * 1e6) / 1e6;  // microseconds are plenty, and lines stay short
    line["event"] = event;
    if (fields.is_object())
        for (auto& [key, value] : fields.items()) line[key] = value;
    std::string text;
    write_value(text, line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);  // a killed run keeps every line written so far
}

}  // namespace rt
