// The engine log: info, warning and error lines to stderr and to any attached sinks
// (the event stream, tests' captures).
#pragma once

#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rt {

enum class LogLevel { info, warning, error };

std::string_view to_string(LogLevel level);

/// Writes one line. Main thread only; sinks run inside the call.
void log(LogLevel level, std::string_view text);

using LogSink = std::function<void(LogLevel, std::string_view)>;

/// Attaches a sink for as long as the returned token lives.
class LogSinkToken {
public:
    explicit LogSinkToken(LogSink sink);
    ~LogSinkToken();
    LogSinkToken(const LogSinkToken&) = delete;
    LogSinkToken& operator=(const LogSinkToken&) = delete;

private:
    int id_;
};

/// Silences the stderr copy of log lines (sinks still receive them); for tests that expect errors.
void set_log_to_stderr(bool enabled);

/// Collects the log lines written while it lives.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    const std::vector<Line>& lines() const { return lines_; }
    /// True when some line of `level` contains `fragment`.
    bool contains(LogLevel level, std::string_view fragment) const;
    int count(LogLevel level) const;

private:
    std::vector<Line> lines_;
    LogSinkToken token_;
};

namespace detail {
inline void append(std::string& out, std::string_view s) { out += s; }
inline void append(std::string& out, const char* s) { out += s; }
inline void append(std::string& out, const std::string& s) { out += s; }
inline void append(std::string& out, char c) { out += c; }
inline void append(std::string& out, bool b) { out += b ? "true" : "false"; }
template <class N>
    requires std::is_arithmetic_v<N>
void append(std::string& out, N n) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}
}  // namespace detail

/// Concatenates strings and numbers into one string.
template <class... Args>
std::string cat(const Args&... args) {
    std::string out;
    (detail::append(out, args), ...);
    return out;
}

template <class... Args>
void log_info(const Args&... args) { log(LogLevel::info, cat(args...)); }
template <class... Args>
void log_warning(const Args&... args) { log(LogLevel::warning, cat(args...)); }
template <class... Args>
void log_error(const Args&... args) { log(LogLevel::error, cat(args...)); }

}  // namespace rt
