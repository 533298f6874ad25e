/*
 * Builds the text columns of a board, one line per entry in each, and supplies a login request and
 * an error log to its callers.
 */
#include "game/online/skyboard_common.h"

#include <algorithm>
#include <charconv>

#include "runtime/base/log.h"

Board_Columns board_columns(const std::vector<rt::LeaderboardEntry>& entries, int32_t max_rows) {
    Board_Columns columns;
    // A negative max_rows is raised to 0 before the cast; -1 would otherwise become a huge size_t
    // and let all entries through.
    const size_t rows = std::min(entries.size(), static_cast<size_t>(std::max(max_rows, 0)));
    // Rough sizes that save reallocations; longer names still fit, as the strings grow.
    columns.city.reserve(rows * 12);
    columns.country.reserve(rows * 3);
    columns.value.reserve(rows * 6);
    for (size_t i = 0; i < rows; ++i) {
        const rt::LeaderboardEntry& entry = entries[i];
        static const rt::PlayerLocation nowhere;
        // An entry without a location still adds its line, so row i is the same player in all
        // three columns.
        const rt::PlayerLocation& location = entry.profile.locations.empty() ? nowhere : entry.profile.locations.front();
        columns.city += location.city;
        columns.city += '\n';
        columns.country += location.country_code;
        columns.country += '\n';
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, entry.stat_value).ptr;
        columns.value.append(digits, end);
        columns.value += '\n';
    }
    return columns;
}

rt::LoginWithCustomIdRequest device_login_request() {
    return {.title_id = rt::stats().title_id(), .custom_id = rt::device_unique_identifier(), .create_account = true};
}

void log_stats_error(const rt::StatsError& error) {
    // A game played offline was asked to be: that is no error worth a line every fifth headbang.
    if (error.code == "offline") return;
    rt::log_error(error.report);
}
