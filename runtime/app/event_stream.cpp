#include "runtime/app/event_stream.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "runtime/base/services.h"

namespace rt {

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
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    // Flushed at once, so a killed run keeps every line written so far.
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
        // Not logged: the log writes into this stream. The run reports it when it ends.
        failure_ = "the event stream " + name_ + " is incomplete: " + std::strerror(errno);
        std::fclose(out_);
        out_ = nullptr;
    }
}

}  // namespace rt
