// The service's log: one line per event on standard error, with a UTC time and a level.
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace stats {

enum class LogLevel { debug, info, warning, error, off };

/// Thread-safe. Lines never carry tickets, SQL or request bodies.
class Logger {
public:
    explicit Logger(LogLevel level = LogLevel::info, std::FILE* out = stderr) : level_(level), out_(out) {}

    bool enabled(LogLevel level) const { return level >= level_ && level_ != LogLevel::off; }
    /// Writes `line` (without a line feed) when `level` is enabled.
    void write(LogLevel level, std::string_view line);

private:
    LogLevel level_;
    std::FILE* out_;
    std::mutex mutex_;
};

/// "debug", "info", "warning", "error" or "off"; false for anything else.
bool parse_log_level(std::string_view text, LogLevel& out);

}  // namespace stats
