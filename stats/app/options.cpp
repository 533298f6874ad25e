/*
 * Turns the program's arguments into a StatsOptions in one pass from left to right. Small parsers
 * at the top accept a text only as a whole, and parse_stats_options combines them with range
 * checks and words the error. Values go into `out` as they are read, so after a failure it is half
 * filled and only `error` is of use. A repeated single-value option keeps its last value, while
 * titles, statistics and trusted proxies add up. What depends on several options together is
 * checked after the loop.
 */
#include "stats/app/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

namespace stats {
namespace {

// The end pointer must reach the end of the text, so "10x" is refused although from_chars reads 10
// from it. from_chars also accepts "inf" and "nan", which would slip through or confuse the range
// checks of the callers, hence isfinite.
bool parse_number(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end && std::isfinite(out);
}

// On "12x" this answers false but `out` already holds 12, so callers must go by the result and not
// by the number.
bool parse_int(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

// Titles and statistic names: what a client can type in a request without escaping.
bool is_identifier(const std::string& text) {
    // The ranges are compared by hand instead of with isalnum, so the answer does not depend on
    // the locale and bytes outside ASCII are refused.
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// RATE or RATE/BURST; a burst defaults to four seconds' worth.
bool parse_rate_limit(const std::string& text, RateLimit& out) {
    // Without a slash `slash` is npos, and substr(0, npos) is the whole text.
    const size_t slash = text.find('/');
    double rate = 0, burst = 0;
    if (!parse_number(text.substr(0, slash), rate) || rate < 0) return false;
    // "10" gives a burst of 40, and "0.1" gives ceil(0.4) = 1. The lower bound of 1 matters for
    // "0", whose burst would otherwise be 0, a value the explicit form refuses.
    if (slash == std::string::npos) burst = std::max(1.0, std::ceil(rate * 4));
    else if (!parse_number(text.substr(slash + 1), burst) || burst < 1) return false;
    // Written only once both numbers are good, so a refused text leaves the limit as it was.
    out = {rate, burst};
    return true;
}

}  // namespace

// The defaults in this text are plain literals: change them together with the initial values in
// StatsOptions and ServiceSettings and with the thread count set in parse_stats_options.
std::string stats_usage_text() {
    return "usage: riffball-stats [options]                 serve the statistics service\n"
           "       riffball-stats import-locations FILE [--db ADDRESS]\n"
           "                                                 replace the address ranges of locations from a CSV file\n"
           "                                                 (first address, last address, city, country)\n"
           "  --listen ADDR:PORT       where to listen (default 127.0.0.1:8080; [::]:8080 for every address)\n"
           "  --db PATH|postgresql://USER@HOST/DB\n"
           "                           a SQLite file (default riffball-stats.db) or a PostgreSQL server\n"
           "  --title ID               a title identifier the service accepts (repeat for more; at least one)\n"
           "  --statistic NAME         a statistic it keeps (repeat for more; default level and headbangs)\n"
           "  --ticket-hours H         hours a session ticket lasts (default 24)\n"
           "  --rate-limit-address R[/B]  requests a second per client address, B at once (default 50/200; 0: off)\n"
           "  --rate-limit-ticket R[/B]   requests a second per session ticket, B at once (default 10/50; 0: off)\n"
           "  --local-location CITY,CC the location of loopback and private addresses (default: none)\n"
           "  --trusted-proxy ADDR     a load balancer whose X-Forwarded-For names the client (repeatable)\n"
           "  --threads N              server threads (default: the cores, at most 8)\n"
           "  --idle-timeout S         seconds a connection may wait between requests (default 300)\n"
           "  --sync normal|full       SQLite: acknowledged updates survive the service being killed (normal,\n"
           "                           default), or a power loss too (full: a sync to disk per commit, slower)\n"
           "  --log-level L            debug, info (default: a line per request), warning, error or off\n"
           "  --help                   print this and exit\n"
           "  --version                print the version and exit\n";
}

bool parse_stats_options(const std::vector<std::string>& args, StatsOptions& out, std::string& error) {
    // hardware_concurrency answers 0 when it cannot tell, which the clamp turns into one thread; a
    // machine with 32 cores gets 8 unless --threads asks for more.
    out.server.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    bool statistics_given = false;
    size_t i = 0;
    if (!args.empty() && args[0] == "import-locations") {
        out.command = StatsOptions::Command::import_locations;
        // The file must come directly after the command. rfind with position 0 tests for a prefix,
        // so an option in that place is reported as a missing file instead of being taken for its
        // name.
        if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
            error = "import-locations needs the CSV file to import";
            return false;
        }
        out.locations_file = args[1];
        i = 2;
    }
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Fetches the argument of the current option into `v` and moves `i` onto it, so the loop's
        // own step then goes past it. On false `error` is already set and the caller only has to
        // return.
        auto value = [&] {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            out.show_help = true;
        } else if (a == "--version") {
            out.show_version = true;
        } else if (a == "--db") {
            if (!value()) return false;
            if (v.empty()) {
                error = "--db needs a file path or a postgresql:// address";
                return false;
            }
            out.db = v;
        } else if (out.command == StatsOptions::Command::import_locations) {
            // The position of this branch decides what an import accepts: the options tested above
            // it work for both commands, those below it only for serving. A new option for both
            // belongs above.
            error = "import-locations takes only --db, not '" + a + "'";
            return false;
        } else if (a == "--listen") {
            if (!value() || !parse_listen_address(v, out.server.host, out.server.port, error)) return false;
        } else if (a == "--title") {
            if (!value()) return false;
            if (!is_identifier(v)) {
                error = "--title needs 1 to 64 letters, digits, '-', '_' or '.', not '" + v + "'";
                return false;
            }
            out.service.titles.push_back(v);
        } else if (a == "--statistic") {
            if (!value()) return false;
            if (!is_identifier(v)) {
                error = "--statistic needs 1 to 64 letters, digits, '-', '_' or '.', not '" + v + "'";
                return false;
            }
            // The first --statistic replaces the default names and later ones add to it; the flag
            // tells the defaults apart from names given by the user.
            if (!statistics_given) out.service.statistics.clear();
            statistics_given = true;
            out.service.statistics.push_back(v);
        } else if (a == "--ticket-hours") {
            double hours = 0;
            if (!value()) return false;
            if (!parse_number(v, hours) || hours <= 0 || hours > 24 * 365) {
                error = "--ticket-hours needs a number of hours above 0 (at most a year), not '" + v + "'";
                return false;
            }
            // 1.5 hours become 5400000 ms. A tiny value such as 0.0001 hours would be 360 ms and
            // is raised to one second.
            out.service.ticket_lifetime_ms = std::max<int64_t>(1000, std::llround(hours * 3600 * 1000));
        } else if (a == "--rate-limit-address" || a == "--rate-limit-ticket") {
            if (!value()) return false;
            RateLimit& limit = a == "--rate-limit-address" ? out.service.per_address : out.service.per_ticket;
            if (!parse_rate_limit(v, limit)) {
                error = a + " needs requests a second, optionally /BURST (for example 10/50, or 0 for none), not '" +
                        v + "'";
                return false;
            }
        } else if (a == "--local-location") {
            if (!value()) return false;
            // Splits at the last comma, so "A,B,DE" gives the city "A,B" and the country "DE". The
            // country cannot contain a comma, the city is left to city_problem to judge.
            const size_t comma = v.rfind(',');
            Location location;
            location.city = v.substr(0, comma);
            location.country = comma == std::string::npos ? "" : v.substr(comma + 1);
            std::string why = comma == std::string::npos ? "it has no comma" : city_problem(location.city);
            // An empty `why` means no objection so far, so the country is looked at only when the
            // city passed, and the first reason found is the one reported.
            if (why.empty()) why = normalize_country(location.country);
            if (!why.empty()) {
                error = "--local-location needs CITY,COUNTRY (for example 'Berlin,DE'): " + why;
                return false;
            }
            out.service.local_location = location;
        } else if (a == "--trusted-proxy") {
            if (!value()) return false;
            const auto address = parse_address(v);
            if (!address) {
                error = "--trusted-proxy needs an IP address, not '" + v + "'";
                return false;
            }
            out.server.trusted_proxies.push_back(*address);
        } else if (a == "--threads") {
            if (!value()) return false;
            // The upper bound also limits what main derives from this number: with 256 threads it
            // opens the storage with 4 * 256 + 1 = 1025 connections.
            if (!parse_int(v, out.server.threads) || out.server.threads < 1 || out.server.threads > 256) {
                error = "--threads needs a number from 1 to 256, not '" + v + "'";
                return false;
            }
        } else if (a == "--idle-timeout") {
            double seconds = 0;
            if (!value()) return false;
            if (!parse_number(v, seconds) || seconds <= 0 || seconds > 86400) {
                error = "--idle-timeout needs seconds above 0 (at most a day), not '" + v + "'";
                return false;
            }
            // Fractions of a second count: 0.25 becomes 250 ms.
            out.server.idle_timeout = std::chrono::milliseconds(std::llround(seconds * 1000));
        } else if (a == "--sync") {
            if (!value()) return false;
            if (v != "full" && v != "normal") {
                error = "--sync needs full or normal, not '" + v + "'";
                return false;
            }
            out.sqlite_sync_full = v == "full";
        } else if (a == "--log-level") {
            if (!value()) return false;
            if (!parse_log_level(v, out.log_level)) {
                error = "--log-level needs debug, info, warning, error or off, not '" + v + "'";
                return false;
            }
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Checked after the loop because --title may stand anywhere among the arguments. An import
    // never looks at titles, and --help and --version only print, so these do without one.
    if (out.command == StatsOptions::Command::serve && out.service.titles.empty() && !out.show_help &&
        !out.show_version) {
        error = "no title configured: give the title identifier of the game with --title ID";
        return false;
    }
    return true;
}

}  // namespace stats
