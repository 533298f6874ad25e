/*
 * Turns CSV text into a table of address ranges sorted by first address, or into a list of
 * problems and an empty table. read_location_csv takes each line through split_record,
 * parse_address, city_problem and normalize_country, and a row joins the table once it passes them
 * all. A row reports its first problem and reading goes on, so one run shows every bad row.
 * Overlaps are looked for after the last line, among the accepted rows.
 */
#include "stats/locations/location_csv.h"

#include <algorithm>

namespace stats {
namespace {

constexpr size_t max_city_bytes = 100;

// Splits one CSV record into fields. Answers false for a quote left open or text after a closing
// quote. A quoted field may not span lines: the table has none.
bool split_record(const std::string& line, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    size_t i = 0;
    // One pass reads one field and stops on its comma or the end of the line. A trailing comma
    // leads to one more pass, so "a,b," gives three fields, the last one empty.
    for (;;) {
        field.clear();
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) return false;
                if (line[i] == '"') {
                    // A doubled quote stands for one quote and the field goes on: "a""b" in quotes
                    // reads as a"b. A single quote ends the field.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < line.size() && line[i] != ',') return false;
        } else {
            while (i < line.size() && line[i] != ',') field += line[i++];
            // Spaces around unquoted fields are a spreadsheet's, not part of the value.
            const auto first = field.find_first_not_of(" \t");
            field = first == std::string::npos ? "" : field.substr(first, field.find_last_not_of(" \t") - first + 1);
        }
        fields.push_back(field);
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

}  // namespace

bool is_valid_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            length = 2;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below could
        // read past it.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = code << 6 | (next & 0x3f);
        }
        // Indexed by sequence length: the lowest code point that needs that many bytes. The bytes
        // c0 80 decode to 0, below 0x80, and are refused as overlong; e2 82 ac decodes to 0x20ac,
        // above 0x800, and passes.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

std::string city_problem(const std::string& city) {
    if (city.size() > max_city_bytes) return "the city is longer than 100 bytes";
    if (!is_valid_utf8(city)) return "the city is not valid UTF-8";
    // The cast matters where char is signed: the bytes of a multi-byte character would be negative
    // there and count as control characters.
    if (std::any_of(city.begin(), city.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "the city holds a control character";
    return {};
}

std::string normalize_country(std::string& country) {
    // The caller's string is changed even when the check then fails, so "usa" is reported as
    // 'USA'. Only the form is checked: any two letters pass.
    for (char& c : country)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool letters = std::all_of(country.begin(), country.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!country.empty() && (country.size() != 2 || !letters))
        return "the country '" + country + "' is not a two-letter ISO 3166-1 code (or empty)";
    return {};
}

bool read_location_csv(std::istream& in, std::vector<LocationRange>& ranges, std::vector<std::string>& problems) {
    ranges.clear();
    std::vector<size_t> line_of;  // the line each range came from
    std::string line;
    std::vector<std::string> fields;
    bool good = true;
    auto problem = [&](size_t number, const std::string& what) {
        problems.push_back("line " + std::to_string(number) + ": " + what);
        good = false;
    };
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // This has to come before the test for '#' and the address parsing, since the mark would
        // otherwise be part of the first field.
        if (number == 1 && line.rfind("\xef\xbb\xbf", 0) == 0) line.erase(0, 3);  // a spreadsheet's byte-order mark
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        if (!split_record(line, fields)) {
            problem(number, "a quoted field is not closed, or text follows its closing quote");
            continue;
        }
        if (fields.size() != 4) {
            problem(number, "needs 4 fields (first address, last address, city, country), has " +
                                std::to_string(fields.size()));
            continue;
        }
        const auto first = parse_address(fields[0]);
        const auto last = parse_address(fields[1]);
        if (!first) {
            problem(number, "'" + fields[0] + "' is not an IPv4 or IPv6 address");
            continue;
        }
        if (!last) {
            problem(number, "'" + fields[1] + "' is not an IPv4 or IPv6 address");
            continue;
        }
        if (is_ipv4(*first) != is_ipv4(*last)) {
            problem(number, "the first and last address are of different families (IPv4 and IPv6)");
            continue;
        }
        if (*last < *first) {
            problem(number, "the last address " + fields[1] + " comes before the first " + fields[0]);
            continue;
        }
        if (const std::string why = city_problem(fields[2]); !why.empty()) {
            problem(number, why);
            continue;
        }
        if (const std::string why = normalize_country(fields[3]); !why.empty()) {
            problem(number, why);
            continue;
        }
        ranges.push_back({*first, *last, fields[2], fields[3]});
        // Pushed together with the range, so the same index finds a range and its line number.
        line_of.push_back(number);
    }
    // Reaching the end of the input also ends the getline loop; bad() singles out a read error,
    // which would otherwise pass for a shorter table.
    if (in.bad()) {
        problems.push_back("the file could not be read to its end");
        good = false;
    }
    // Each address has one location: no two ranges may share an address.
    std::vector<size_t> order(ranges.size());
    // Indices are sorted instead of the ranges, so line_of still matches them when an overlap is
    // reported.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranges[a].first < ranges[b].first; });
    // Comparing neighbours is not enough. With ranges 1-100, 5-10 and 50-60, the third clears the
    // second but lies within the first, which stays in reach because it ends last.
    size_t reach = 0;  // of the ranges so far, the one that ends last
    for (size_t k = 1; k < order.size(); ++k) {
        if (ranges[order[k]].first <= ranges[order[reach]].last)
            problem(line_of[order[k]], "its range overlaps the range of line " + std::to_string(line_of[order[reach]]));
        if (ranges[order[reach]].last < ranges[order[k]].last) reach = k;
    }
    if (!good) {
        ranges.clear();
        return false;
    }
    std::vector<LocationRange> sorted;
    sorted.reserve(ranges.size());
    // Each index occurs once in order, so no range is moved from twice.
    for (size_t i : order) sorted.push_back(std::move(ranges[i]));
    ranges = std::move(sorted);
    return true;
}

}  // namespace stats
