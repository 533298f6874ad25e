/*
 * Translates between the client's structs and the service's JSON. The body builders return compact
 * one-line text; the readers parse an answer, check it member by member and fill the caller's
 * result. A missing required member or one of the wrong type ends the reading with false and a
 * `problem` that says what was wrong, while unknown members are ignored. A failed reader may leave
 * its result half filled, so callers must drop it then, as the client does. No state is kept
 * between calls.
 */
#include "runtime/online/stats_json.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "runtime/online/json_reader.h"

namespace rt::stats_json {
namespace {

using nlohmann::json;
using json_reader::Value;

// The caller supplies the document because it goes on reading through its root after this returns.
bool parse_object(const std::string& body, json_reader::Document& document, std::string& problem) {
    if (body.empty()) {
        problem = "the body is empty";
        return false;
    }
    if (!document.parse(body, problem)) return false;
    // Valid JSON is not enough: `[]` parses but has no members to look up, so it is refused here.
    if (!document.root().is_object()) {
        problem = "the body is not a JSON object";
        return false;
    }
    return true;
}

// When an optional member is absent, `out` keeps what it held, so callers can put a default there
// first. A member that is present with the wrong type fails even when optional.
bool read_string(const Value& object, const char* name, std::string& out, std::string& problem, bool required = true) {
    const Value value = object[name];
    if (value.absent()) {
        if (!required) return true;
        problem = std::string("'") + name + "' is missing";
        return false;
    }
    if (!value.is_string()) {
        problem = std::string("'") + name + "' is not a string";
        return false;
    }
    out = value.text();
    return true;
}

// Follows the same rule as `read_string`: absent and optional leaves `out` as it was.
bool read_int64(const Value& object, const char* name, int64_t& out, std::string& problem, bool required = true) {
    const Value value = object[name];
    if (value.absent()) {
        if (!required) return true;
        problem = std::string("'") + name + "' is missing";
        return false;
    }
    if (!value.whole(out)) {
        problem = std::string("'") + name + "' is not a whole number of 64 bits";
        return false;
    }
    return true;
}

bool read_int32(const Value& object, const char* name, int32_t& out, std::string& problem) {
    int64_t wide = 0;
    if (!read_int64(object, name, wide, problem)) return false;
    // Checked at 64 bits before narrowing: 2147483647 passes, while 3000000000 is refused instead
    // of being stored as a negative number.
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        problem = std::string("'") + name + "' is not a 32-bit value";
        return false;
    }
    out = static_cast<int32_t>(wide);
    return true;
}

// The array member `name`; a missing value (absent) or false with `problem` set (not an array).
bool read_array(const Value& object, const char* name, Value& out, std::string& problem, bool required = true) {
    out = object[name];
    if (out.absent()) {
        // An absent optional array is a success, and `problem` stays untouched.
        if (required) problem = std::string("'") + name + "' is missing";
        return !required;
    }
    if (!out.is_array()) {
        problem = std::string("'") + name + "' is not an array";
        return false;
    }
    return true;
}

// A line break or other control character in a city would break the rows of a board apart.
std::string without_control_characters(std::string text) {
    // The unsigned cast keeps the bytes of a name such as "München"; as negative chars they would
    // count as below 0x20.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

// Both members are optional, so an object with neither is a valid location with empty fields.
bool read_location(const Value& value, PlayerLocation& out, std::string& problem) {
    if (!value.is_object()) {
        problem = "a location is not an object";
        return false;
    }
    if (!read_string(value, "city", out.city, problem, false)) return false;
    out.city = without_control_characters(std::move(out.city));
    if (!read_string(value, "country", out.country_code, problem, false)) return false;
    const std::string& cc = out.country_code;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // Checks the form only, not whether such a country exists: "DE" and "de" pass, "DEU" and "D1"
    // fail, and empty means unknown.
    if (!cc.empty() && (cc.size() != 2 || !letter(cc[0]) || !letter(cc[1]))) {
        problem = "a country is not a two-letter code";
        return false;
    }
    // Gives the code a single spelling, so "de" and "DE" both end as "DE".
    for (char& c : out.country_code)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return true;
}

// Fills one leaderboard entry; the player and the value are required, the rank and the profile are
// not.
bool read_entry(const Value& value, LeaderboardEntry& out, std::string& problem) {
    if (!value.is_object()) {
        problem = "an entry is not an object";
        return false;
    }
    // Without a rank the entry keeps 0, which cannot be mistaken for a place because ranks start
    // at 1.
    if (!read_int64(value, "rank", out.rank, problem, false)) return false;
    if (!read_string(value, "player_id", out.player_id, problem)) return false;
    if (!read_int32(value, "value", out.stat_value, problem)) return false;
    const Value profile = value["profile"];
    // The entry is complete without a profile; `out.profile` then stays empty, its player
    // identifier included.
    if (profile.absent()) return true;
    if (!profile.is_object()) {
        problem = "a profile is not an object";
        return false;
    }
    // Set before the optional read below, so a profile that names no player takes the entry's.
    out.profile.player_id = out.player_id;
    if (!read_string(profile, "player_id", out.profile.player_id, problem, false)) return false;
    Value locations;
    if (!read_array(profile, "locations", locations, problem, false)) return false;
    // Sized up front so that the loop can fill the locations in place by index.
    out.profile.locations.resize(locations.size());
    size_t i = 0;
    for (Value location = locations.first(); location; location = location.next())
        if (!read_location(location, out.profile.locations[i++], problem)) return false;
    return true;
}

}  // namespace

// By default `dump` throws on text that is not valid UTF-8. The `replace` handler puts the
// replacement character there instead, so an odd custom ID cannot throw out of a login call; the
// other bodies do the same.
std::string login_body(const std::string& title_id, const LoginWithCustomIdRequest& request) {
    return json{{"title", title_id}, {"custom_id", request.custom_id}, {"create_account", request.create_account}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

// Keeps the order of `names`: "wins" and "games" give `{"names":["wins","games"]}`, and an empty
// list gives `[]`.
std::string statistics_get_body(const std::vector<std::string>& names) {
    return json{{"names", names}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string statistics_update_body(const std::vector<StatisticUpdate>& statistics) {
    // Starts as an explicit array, because a default `json` is null and an empty update would then
    // send `null` instead of `[]`.
    json list = json::array();
    // One update of "wins" to 3 ends as `{"statistics":[{"name":"wins","value":3}]}`.
    for (const StatisticUpdate& s : statistics) list.push_back({{"name", s.name}, {"value", s.value}});
    return json{{"statistics", std::move(list)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string leaderboard_body(const LeaderboardRequest& request) {
    // The doubled braces around `show_locations` matter: a single pair would become a two-element
    // array, not an object.
    return json{{"statistic", request.statistic_name},
                {"start", request.start_position},
                {"max_results", request.max_results_count},
                {"profile", {{"show_locations", request.profile_constraints.show_locations}}}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string leaderboard_around_body(const LeaderboardAroundPlayerRequest& request) {
    json body{{"statistic", request.statistic_name},
              {"max_results", request.max_results_count},
              {"profile", {{"show_locations", request.profile_constraints.show_locations}}}};
    // Left out and not sent empty, so that a request without a player means the logged-in one.
    if (!request.player_id.empty()) body["player_id"] = request.player_id;
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool read_login(const std::string& body, LoginResult& out, std::string& problem) {
    json_reader::Document document;
    if (!parse_object(body, document, problem)) return false;
    const Value answer = document.root();
    if (!read_string(answer, "player_id", out.player_id, problem)) return false;
    if (!read_string(answer, "session_ticket", out.session_ticket, problem)) return false;
    // The client marks having no session by an empty ticket, so accepting one would report a
    // successful login that leaves the player logged out.
    if (out.player_id.empty() || out.session_ticket.empty()) {
        problem = "the player or the ticket is empty";
        return false;
    }
    // Optional: without it the result keeps its default, false.
    if (const Value created = answer["newly_created"]; !created.absent()) {
        if (!created.is_boolean()) {
            problem = "'newly_created' is not true or false";
            return false;
        }
        out.newly_created = created.boolean();
    }
    if (!read_int64(answer, "ticket_expires_in", out.ticket_expires_in_seconds, problem, false)) return false;
    // Zero is allowed and means that no lifetime was given. A negative one must stop here, because
    // the client treats whatever is not above 0 as unlimited.
    if (out.ticket_expires_in_seconds < 0) {
        problem = "'ticket_expires_in' is below 0";
        return false;
    }
    return true;
}

// All or nothing: one bad statistic fails the whole answer. An empty array is a success with no
// statistics, as for a new player.
bool read_statistics(const std::string& body, std::vector<StatisticValue>& out, std::string& problem) {
    json_reader::Document document;
    if (!parse_object(body, document, problem)) return false;
    Value list;
    if (!read_array(document.root(), "statistics", list, problem)) return false;
    out.resize(list.size());
    size_t i = 0;
    for (Value s = list.first(); s; s = s.next(), ++i) {
        if (!s.is_object()) {
            problem = "a statistic is not an object";
            return false;
        }
        // Stops at the first member that fails, so `problem` describes that one. A missing version
        // is accepted and stays 0.
        if (!read_string(s, "name", out[i].name, problem) || !read_int32(s, "value", out[i].value, problem) ||
            !read_int64(s, "version", out[i].version, problem, false))
            return false;
    }
    return true;
}

// Reads both kinds of leaderboard answer, whose entries have the same form; one bad entry fails
// them all.
bool read_entries(const std::string& body, std::vector<LeaderboardEntry>& out, std::string& problem) {
    json_reader::Document document;
    if (!parse_object(body, document, problem)) return false;
    Value list;
    if (!read_array(document.root(), "entries", list, problem)) return false;
    out.resize(list.size());
    size_t i = 0;
    for (Value entry = list.first(); entry; entry = entry.next())
        if (!read_entry(entry, out[i++], problem)) return false;
    return true;
}

// Reads the body of a failed answer. Code and message go into locals first, so on false the error
// is unchanged and `finish` can write its own; the `problem` text is dropped.
bool read_error(const std::string& body, StatsError& error) {
    json_reader::Document document;
    std::string problem;
    if (!parse_object(body, document, problem)) return false;
    const Value answer = document.root();
    std::string code, message;
    if (!read_string(answer, "code", code, problem) || !read_string(answer, "message", message, problem) ||
        code.empty())
        return false;
    error.code = std::move(code);
    error.message = std::move(message);
    // Details are extra: if they are absent or not an object, the error still counts as read.
    if (const Value details = answer["details"]; details.is_object()) {
        // A value that is not text gets a placeholder, so the field's name still reaches the
        // report.
        for (Value what = details.first(); what; what = what.next())
            error.details.emplace_back(what.name(), what.is_string() ? what.text() : std::string("(not a text)"));
    }
    return true;
}

}  // namespace rt::stats_json
