// What the statistics behaviours share: the login they send, how they log errors, and the columns
// of a leaderboard as the venue's labels show them (one line per entry, in rank order, each
// ending in a line feed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/online/stats_client.h"

struct Board_Columns {
    std::string city;     // the city of each entry's first location; empty line when unknown
    std::string country;  // its two-letter country code; empty line when unknown
    std::string value;    // the entry's statistic value in decimal
};

/// The columns of the first `max_rows` entries. An entry without a location counts as a
/// location with neither city nor country; no entries give three empty texts.
Board_Columns board_columns(const std::vector<rt::LeaderboardEntry>& entries, int32_t max_rows);

/// The login every statistics behaviour sends: the device's unique identifier as custom ID, the
/// client's title identifier, the account created on first use.
rt::LoginWithCustomIdRequest device_login_request();

/// Logs `error`'s report at error level: what the statistics behaviours do with errors they do
/// not ignore.
void log_stats_error(const rt::StatsError& error);
