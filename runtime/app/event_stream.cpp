#include "runtime/app/event_stream.h"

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

}  // namespace rt
