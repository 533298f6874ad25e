#include "runtime/app/event_stream.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/base/services.h"

namespace rt {
namespace {

// The JSON library's number writer can give more digits than a number needs (153.334187 as
// 153.33418699999999); std::to_chars gives the shortest text that reads back to the same value,
// here still a fraction to a reader that tells 2 from 2.0. `text` holds 40 characters.
std::string_view number_text(char* text, double v) {
    if (!std::isfinite(v)) return "null";  // JSON has no infinities: as the library writes them
    char* end = std::to_chars(text, text + 32, v).ptr;  // 32 holds any double
    if (std::string_view(text, static_cast<size_t>(end - text)).find_first_of(".e") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    return {text, static_cast<size_t>(end - text)};
}

void write_number(std::string& out, double v) {
    char text[40];
    out += number_text(text, v);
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
    name_ = file.string();
    failure_.clear();
    out_ = std::fopen(file.c_str(), "w");
    if (!out_) failure_ = "cannot write the event stream to " + name_ + ": " + std::strerror(errno);
    return out_ != nullptr;
}

bool EventStream::close() {
    if (out_ && std::fclose(out_) != 0 && failure_.empty())
        failure_ = "the event stream " + name_ + " is incomplete: " + std::strerror(errno);
    out_ = nullptr;
    return failure_.empty();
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
    // Flushed at once, so a killed run keeps every line written so far.
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
        // Not logged: the log writes into this stream. The run reports it when it ends.
        failure_ = "the event stream " + name_ + " is incomplete: " + std::strerror(errno);
        std::fclose(out_);
        out_ = nullptr;
    }
}

void EventStream::emit_text(std::string_view event,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    if (!out_) return;
    // The same shape as emit's lines, without building them on the heap.
    char time[40];
    const std::string_view t = number_text(time, std::round(time_ * 1e6) / 1e6);
    std::fprintf(out_, "{\"frame\":%llu,\"time\":%.*s,\"event\":", static_cast<unsigned long long>(frame_),
                 static_cast<int>(t.size()), t.data());
    write_string(event);
    for (const auto& [key, value] : fields) {
        std::fputc(',', out_);
        write_string(key);
        std::fputc(':', out_);
        write_string(value);
    }
    std::fputs("}\n", out_);
    if (std::ferror(out_) || std::fflush(out_) != 0) {
        failure_ = "the event stream " + name_ + " is incomplete: " + std::strerror(errno);
        std::fclose(out_);
        out_ = nullptr;
    }
}

void EventStream::write_string(std::string_view text) {
    std::fputc('"', out_);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            std::fputc('\\', out_);
            std::fputc(c, out_);
        } else if (u < 0x20) {
            std::fprintf(out_, "\\u%04x", u);
        } else {
            std::fputc(c, out_);
        }
    }
    std::fputc('"', out_);
}

}  // namespace rt
