/*
 * Formats a log line completely in local memory and takes the mutex only to write it, so threads
 * wait for each other's output but not for each other's formatting. Levels below the logger's own
 * return before any of that work.
 */
#include "stats/base/log.h"

#include <chrono>
#include <ctime>
#include <string>

namespace stats {

// Control characters in `line` become '?', while bytes from 0x80 up pass unchanged, so UTF-8 text
// stays readable.
void Logger::write(LogLevel level, std::string_view line) {
    if (!enabled(level)) return;
    static constexpr const char* names[] = {"debug", "info", "warning", "error"};
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    std::string text = stamp;
    text += names[static_cast<int>(level)];
    text += ' ';
    // Nothing from outside may start a line of its own or hide in a terminal's escape codes.
    for (char c : line) text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    text += '\n';
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), out_);
    // Flushed under the same lock, so a line is handed to the system before the next begins.
    std::fflush(out_);
}

// The names are matched exactly, in lower case; on false `out` keeps its value.
bool parse_log_level(std::string_view text, LogLevel& out) {
    if (text == "debug") out = LogLevel::debug;
    else if (text == "info") out = LogLevel::info;
    else if (text == "warning") out = LogLevel::warning;
    else if (text == "error") out = LogLevel::error;
    else if (text == "off") out = LogLevel::off;
    else return false;
    return true;
}

}  // namespace stats
