#include "runtime/app/event_stream.h"

#include <charconv>
#include <cmath>

#include "runtime/base/services.h"

namespace rt {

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
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);  // a killed run keeps every line written so far
}

void EventStream::emit_text(std::string_view event,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    if (!out_) return;
    // The same shape as emit's lines: the time to the microsecond, in its shortest form.
    char time[32];
    const auto end = std::to_chars(time, time + sizeof time, std::round(time_ * 1e6) / 1e6).ptr;
    std::fprintf(out_, "{\"frame\":%llu,\"time\":%.*s,\"event\":", static_cast<unsigned long long>(frame_),
                 static_cast<int>(end - time), time);
    write_string(event);
    for (const auto& [key, value] : fields) {
        std::fputc(',', out_);
        write_string(key);
        std::fputc(':', out_);
        write_string(value);
    }
    std::fputs("}\n", out_);
    std::fflush(out_);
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
