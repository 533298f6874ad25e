// The address-range table an operator imports: CSV rows of first address, last address, city and
// ISO 3166-1 alpha-2 country code.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "stats/locations/address.h"

namespace stats {

/// Where the addresses first to last (both included) are. City or country may be empty.
struct LocationRange {
    Address first;
    Address last;
    std::string city;     // UTF-8
    std::string country;  // two capital letters, or empty
};

/// A city and country as a player's profile carries them; either may be empty.
struct Location {
    std::string city;
    std::string country;
    bool operator==(const Location&) const = default;
};

/// Reads the CSV rows of `in` into `ranges`, sorted by first address. Fields may be quoted ("...",
/// with "" for a quote); blank lines and lines starting with # are skipped. Each bad row, and each
/// range that overlaps another, adds one line naming its line number to `problems`. Answers
/// whether the whole file is good; with any problem `ranges` is left empty.
bool read_location_csv(std::istream& in, std::vector<LocationRange>& ranges, std::vector<std::string>& problems);

/// Checks a city name: valid UTF-8 of at most 100 bytes without control characters. Answers the
/// problem, or an empty string.
std::string city_problem(const std::string& city);

/// Upper-cases `country` and checks it is empty or two letters. Answers the problem, or empty.
std::string normalize_country(std::string& country);

/// Whether `text` is valid UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(const std::string& text);

}  // namespace stats
