// The event stream: one JSON object per line for what happens in a run, for tools and tests.
//     {"frame":12,"time":0.1333,"event":"scene_loaded","index":2,"name":"home"}
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace rt {

class EventStream {
public:
    EventStream() = default;
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    /// Starts writing to `file` (truncated). False, with failure() saying why, when it cannot be
    /// opened.
    bool open(const std::filesystem::path& file);
    bool is_open() const { return out_ != nullptr; }
    /// Why the stream stopped: it could not be opened, or a line could not be written (a full
    /// disk); empty while every line was written. A stream that failed writes nothing more.
    const std::string& failure() const { return failure_; }
    /// Closes the file; false when any line was lost.
    bool close();

    /// Writes one line: frame, time and event first, then `fields`. Does nothing while closed.
    void emit(std::string_view event, const nlohmann::json& fields = nlohmann::json::object());
    /// The same line from text fields only, written without building JSON: allocates nothing,
    /// so game code may report from any frame (a steady frame must not touch the heap).
    void emit_text(std::string_view event,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

    /// Stamps for the next lines; the engine sets them each frame.
    void set_clock(uint64_t frame, double time) {
        frame_ = frame;
        time_ = time;
    }

private:
    void write_string(std::string_view text);

    std::FILE* out_ = nullptr;
    std::string name_;
    std::string failure_;
    uint64_t frame_ = 0;
    double time_ = 0;
};

/// The running engine's event stream (closed unless the run asked for one).
EventStream& events();

}  // namespace rt
