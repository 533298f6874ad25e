// [SECTION] helpers   [SECTION] routing and tickets   [SECTION] login   [SECTION] statistics
// [SECTION] leaderboards   [SECTION] failures and the session cache
#include "stats/api/service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>

#include "stats/api/api_error.h"
#include "stats/api/json_writer.h"
#include "stats/api/request_body.h"
#include "stats/security/secrets.h"

namespace stats {
namespace {

// [SECTION] helpers

constexpr int64_t session_cache_ms = 60'000;
// Entries one shard may hold; cache_session() empties a shard that has reached this before adding
// to it.
constexpr size_t session_shard_limit = 20'000;

int64_t system_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Moves the text out of `json`, so the writer is finished after this call.
HttpResponse ok(JsonWriter& json) { return {200, json.take(), 0}; }

void write_statistic(JsonWriter& json, const Statistic& statistic) {
    json.begin_object().key("name").value(statistic.name).key("value").value(int64_t{statistic.value});
    json.key("version").value(statistic.version).end_object();
}

// A client's key for the address limit: an IPv6 client usually holds a whole /64.
std::string address_key(const Address& address) {
    return is_ipv4(address) ? format_address(address) : format_address(Address{address.high, 0}) + "/64";
}

// Returns what is wrong with `text`, or an empty string when it is acceptable. The limit counts
// bytes, not characters, so accented letters use up more of it. Tabs and line breaks are refused
// with the other control characters, while bytes from 0x80 up pass, which lets UTF-8 through.
std::string text_problem(const std::string& text, size_t max_bytes) {
    if (text.empty()) return "must not be empty";
    if (text.size() > max_bytes) return "must be at most " + std::to_string(max_bytes) + " bytes long";
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return "must not hold control characters";
    return {};
}

}  // namespace

// The limiters are built from settings_ because the parameter has already been moved from by then.
Service::Service(ServiceSettings settings, Storage& storage, Logger& log)
    : settings_(std::move(settings)),
      storage_(storage),
      log_(log),
      address_limits_(settings_.per_address),
      ticket_limits_(settings_.per_ticket) {
    if (!settings_.clock) settings_.clock = system_ms;
    // Without database threads there is no queue, and handle() answers on its caller's thread.
    if (settings_.database_threads > 0) database_work_ = std::make_unique<WorkQueue>(settings_.database_threads);
}

HttpResponse Service::unreadable(unsigned status, std::string_view code, std::string_view message) {
    return error_response(ApiError{status, std::string(code), std::string(message), {}});
}

// Writes the entries in the order given, with the ranks they already carry. The size reserved is
// an estimate, 16,064 bytes for 100 entries, and the string still grows if the text is longer.
// With `show_locations` each profile has a `locations` array, left empty for a player without a
// location, so clients can tell "none known" from "not asked for".
std::string board_json(std::span<const BoardEntry> entries, bool show_locations) {
    JsonWriter json;
    json.reserve(64 + entries.size() * 160);
    json.begin_object().key("entries").begin_array();
    for (const BoardEntry& entry : entries) {
        const std::string id = format_player_id(entry.player_id);
        json.begin_object().key("rank").value(entry.rank).key("player_id").value(id);
        json.key("value").value(int64_t{entry.value});
        json.key("profile").begin_object().key("player_id").value(id);
        if (show_locations) {
            json.key("locations").begin_array();
            if (entry.has_location) {
                json.begin_object();
                if (!entry.location.city.empty()) json.key("city").value(entry.location.city);
                if (!entry.location.country.empty()) json.key("country").value(entry.location.country);
                json.end_object();
            }
            json.end_array();
        }
        json.end_object().end_object();
    }
    json.end_array().end_object();
    return json.take();
}

// [SECTION] routing and tickets

void Service::handle(HttpRequest request, Respond respond) {
    if (!database_work_) return answer(request, respond);
    // The request and the callback move into the task because handle() returns before it runs. The
    // task also uses `this`, so the service must outlive its queued work.
    database_work_->post([this, request = std::move(request), respond = std::move(respond)]() mutable {
        answer(request, respond);
    });
}

// Turns what route() throws into an answer, so the code below it can refuse a request by throwing.
// An ApiError goes to the client as it is; other exceptions pass through storage_failure(), which
// logs the details and sends a general message. Failures that storage reports later, through a
// callback, do not come this way and are handled in the callbacks themselves.
void Service::answer(HttpRequest& request, const Respond& respond) {
    try {
        route(request, respond);
    } catch (const ApiError& error) {
        respond(error_response(error));
    } catch (...) {
        respond(storage_failure(std::current_exception(), "answering " + request.target));
    }
}

void Service::route(HttpRequest& request, const Respond& respond) {
    // Taken before the path is looked at, so requests for unknown paths and failed logins count
    // against the address too.
    if (const int64_t wait = address_limits_.take(address_key(request.client), now()); wait > 0)
        throw ApiError{429, "rate_limited", "too many requests from this address; try again later", {}, wait};

    // Drops the query: "/v1/health?x=1" gives "/v1/health". Without a '?' find() returns npos and
    // substr() keeps the whole target.
    const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
    using Operation = int;
    enum : Operation { health, login_op, get_statistics, update_statistics_op, leaderboard, leaderboard_around };
    static const std::pair<std::string_view, Operation> routes[] = {
        {"/v1/health", health},
        {"/v1/login", login_op},
        {"/v1/statistics/get", get_statistics},
        {"/v1/statistics/update", update_statistics_op},
        {"/v1/leaderboard", leaderboard},
        {"/v1/leaderboard/around", leaderboard_around},
    };
    const auto route = std::find_if(std::begin(routes), std::end(routes), [&](const auto& r) { return r.first == path; });
    if (route == std::end(routes)) throw ApiError{404, "not_found", "there is no operation at this path", {}};
    const Operation operation = route->second;
    const std::string_view method = operation == health ? "GET" : "POST";
    if (request.method != method)
        throw ApiError{405, "method_not_allowed", "this operation takes " + std::string(method) + " requests", {}};

    if (operation == health) {
        // The result does not matter, only that the call returns: an exception goes to answer(),
        // and the health check then reports an error status.
        storage_.find_session("");  // reaches the database
        JsonWriter json;
        json.begin_object().key("status").value("ok").end_object();
        return respond(ok(json));
    }
    // Login comes before authenticate() because it is the operation that hands out tickets.
    if (operation == login_op) return login(request, RequestBody(request.body), respond);

    // The ticket is checked before the body is parsed, so a request with a bad ticket and a
    // malformed body gets 401, not 400.
    const Session session = authenticate(request);
    const RequestBody body(request.body);
    switch (operation) {
    case get_statistics: return respond(read_statistics(session, body));
    case update_statistics_op: return update_statistics(session, body, respond);
    case leaderboard: return respond(board(session, body));
    default: return respond(board_around(session, body));
    }
}

// Finds the session for the request's ticket, going from cheap checks to dear ones: the header's
// form, the ticket's form, the cache, then storage. Expiry and the per-ticket limit are checked
// last and apply to cached sessions as well.
Session Service::authenticate(const HttpRequest& request) {
    const std::string_view header = request.authorization;
    constexpr std::string_view scheme = "Bearer ";
    if (header.empty())
        throw ApiError{401, "missing_ticket", "this operation needs a session ticket: log in first", {}};
    // The length test comes first because std::equal reads seven characters of the header; it also
    // refuses "Bearer " with nothing after it. The scheme's name is compared without regard to
    // case.
    if (header.size() <= scheme.size() || !std::equal(scheme.begin(), scheme.end(), header.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
        throw ApiError{401, "missing_ticket", "the Authorization header must read 'Bearer' and the session ticket", {}};
    const std::string_view ticket = header.substr(scheme.size());
    const int64_t now_ms = now();
    // One answer serves both a ticket of the wrong form and one that storage does not know.
    const auto invalid = ApiError{401, "invalid_ticket", "the session ticket is not valid: log in again", {}};
    if (!looks_like_ticket(ticket)) throw invalid;
    // From here on the hash stands for the ticket: the cache, storage and the limiter are all
    // keyed by it.
    const std::string hash = ticket_hash(ticket);

    std::optional<Session> session = cached_session(hash, now_ms);
    if (!session) {
        session = storage_.find_session(hash);
        if (!session) throw invalid;
        cache_session(hash, *session, now_ms);
    }
    // Needed after a cache hit too, since a ticket may run out before its cache entry is due for a
    // recheck.
    if (session->expires_at_ms <= now_ms)
        throw ApiError{401, "ticket_expired", "the session ticket has expired: log in again", {}};
    // Comes after the lookup, so tickets that match no session take nothing from this limiter.
    if (const int64_t wait = ticket_limits_.take(hash, now_ms); wait > 0)
        throw ApiError{429, "rate_limited", "too many requests with this session; try again later", {}, wait};
    return *session;
}

// The member is optional: without it the operation works on the session's own player. If it is
// given, text that is no identifier is a field error, while a valid identifier of another player
// gets 403.
void Service::check_own_player(const Session& session, const RequestBody& body) const {
    const auto given = body.optional_string("player_id");
    if (!given) return;
    const auto id = parse_player_id(*given);
    if (!id) throw ApiError::field("player_id", "is not a player identifier (16 hex digits)");
    if (*id != session.player_id)
        throw ApiError{403, "not_your_player", "a session reads and changes only its own player's data", {}};
}

// Returns the entry in settings_, not the argument. Callers may therefore pass a temporary and
// keep the reference, and read_statistics() can compare names by address.
const std::string& Service::statistic_name(const std::string& name, const std::string& field) const {
    const auto it = std::find(settings_.statistics.begin(), settings_.statistics.end(), name);
    if (it == settings_.statistics.end()) {
        std::string known;
        for (const std::string& s : settings_.statistics) known += (known.empty() ? "" : ", ") + s;
        throw ApiError::field(field, "names no statistic of this service (it keeps " + known + ")",
                              "unknown_statistic");
    }
    return *it;
}

// [SECTION] login

void Service::login(const HttpRequest& request, const RequestBody& body, const Respond& respond) {
    LoginRequest login;
    login.title = body.string("title");
    login.custom_id = body.string("custom_id");
    login.create_account = body.optional_bool("create_account", false);
    if (std::find(settings_.titles.begin(), settings_.titles.end(), login.title) == settings_.titles.end())
        throw ApiError::field("title", "names no title of this service", "unknown_title");
    if (const std::string why = text_problem(login.custom_id, max_custom_id_bytes); !why.empty())
        throw ApiError::field("custom_id", why);

    // A local address is not looked up; it takes the location from the settings.
    login.location = is_local(request.client) ? settings_.local_location : storage_.find_location(request.client);
    login.now_ms = now();
    login.expires_at_ms = login.now_ms + settings_.ticket_lifetime_ms;
    std::string ticket = new_ticket();
    // Storage is given the hash only; the ticket itself goes into the callback and from there to
    // the client.
    login.ticket_hash = ticket_hash(ticket);
    const int64_t lifetime_s = settings_.ticket_lifetime_ms / 1000;
    // The callback holds its own copies of `respond`, the ticket and the lifetime, so it depends
    // on no local of this method. It must look at `error` before it reads `outcome`.
    storage_.login(login, [this, respond, ticket = std::move(ticket), lifetime_s](const LoginOutcome& outcome,
                                                                                 std::exception_ptr error) {
        if (error) return respond(storage_failure(error, "logging in"));
        if (!outcome.found) {
            return respond(error_response(
                ApiError{404, "account_not_found", "no player has this custom ID; log in with create_account true", {}}));
        }
        JsonWriter json;
        json.begin_object().key("player_id").value(format_player_id(outcome.player_id));
        json.key("session_ticket").value(ticket).key("newly_created").value(outcome.created);
        json.key("ticket_expires_in").value(lifetime_s).end_object();
        respond(ok(json));
    });
}

// [SECTION] statistics

HttpResponse Service::read_statistics(const Session& session, const RequestBody& body) {
    check_own_player(session, body);
    std::vector<const std::string*> names;
    const auto& list = body.array("names");
    // The names are checked before storage is read, so one unknown name refuses the whole request.
    // Duplicates are dropped by address: "wins" asked for twice is answered once, at its first
    // place.
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string field = "names[" + std::to_string(i) + "]";
        const std::string& name = statistic_name(RequestBody::string_of(list[i], field), field);
        if (std::find(names.begin(), names.end(), &name) == names.end()) names.push_back(&name);
    }
    std::vector<Statistic> stored = storage_.read_statistics(session.player_id);
    JsonWriter json;
    json.begin_object().key("statistics").begin_array();
    // An absent or empty `names` asks for everything the player has, sorted by name so that the
    // order does not depend on storage.
    if (names.empty()) {
        std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const Statistic& statistic : stored) write_statistic(json, statistic);
    } else {
        // In the order asked; a statistic the player does not have yet is left out.
        for (const std::string* name : names) {
            const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto& s) { return s.name == *name; });
            if (it != stored.end()) write_statistic(json, *it);
        }
    }
    json.end_array().end_object();
    return ok(json);
}

// Checks the whole list before storage is called, so one bad item means that none of the updates
// is sent. The answer holds the statistics that storage hands back, not the values from the
// request.
void Service::update_statistics(const Session& session, const RequestBody& body, const Respond& respond) {
    check_own_player(session, body);
    const auto& list = body.array("statistics");
    // array() reads an absent member as empty, so this covers both a missing list and an empty
    // one.
    if (list.empty()) throw ApiError::field("statistics", "must hold at least one statistic", "missing_field");
    std::vector<StatisticUpdate> updates;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string path = "statistics[" + std::to_string(i) + "]";
        if (!list[i].is_object()) throw ApiError::field(path, "must be an object with a name and a value", "wrong_type");
        // The item carries its path, so an error in the third one names "statistics[2].value".
        const RequestBody item(list[i], path);
        const std::string& name = statistic_name(item.string("name"), item.path("name"));
        // The range given to integer() is exactly that of int32_t, so the cast loses nothing.
        const auto value = static_cast<int32_t>(item.integer("value", INT32_MIN, INT32_MAX));
        if (std::any_of(updates.begin(), updates.end(), [&](const auto& u) { return u.name == name; }))
            throw ApiError::field(item.path("name"), "repeats a statistic given earlier in the list");
        updates.push_back({name, value});
    }
    storage_.update_statistics(session.title, session.player_id, std::move(updates), now(),
                               [this, respond](std::vector<Statistic> stored, std::exception_ptr error) {
                                   if (error) return respond(storage_failure(error, "updating statistics"));
                                   JsonWriter json;
                                   json.begin_object().key("statistics").begin_array();
                                   for (const Statistic& statistic : stored) write_statistic(json, statistic);
                                   json.end_array().end_object();
                                   respond(ok(json));
                               });
}

// [SECTION] leaderboards

HttpResponse Service::board(const Session& session, const RequestBody& body) {
    // Pages that end within the cached entries are served from the cached top if there is one; the
    // others, and a board with no cached top, are read through storage_.board(). `start` is 64
    // bits wide, so adding `count` to it cannot overflow.
    const std::string& name = statistic_name(body.string("statistic"), "statistic");
    const int64_t start = body.integer("start", 0, INT32_MAX, 0);
    const auto count = static_cast<int>(body.integer("max_results", 1, max_board_entries));
    const bool show_locations = body.object("profile").optional_bool("show_locations", false);
    if (start + count <= Storage::cached_entries) {
        if (const auto top = storage_.board_top(session.title, name)) {
            // Only pages from the very top use the rendered text; other cached pages are written
            // anew for each request.
            if (start == 0) return {200, top_json(session.title, name, top, count, show_locations), 0};
            const auto entries = std::span(top->entries);
            // Both ends are clamped, as subspan() must stay within the entries. With 30 entries
            // and a count of 10, start 25 gives the last 5, and start 50 becomes 30 and gives an
            // empty board.
            const auto first = std::min(entries.size(), static_cast<size_t>(start));
            return {200, board_json(entries.subspan(first, std::min(entries.size() - first, static_cast<size_t>(count))),
                                    show_locations), 0};
        }
    }
    return {200, board_json(storage_.board(session.title, name, start, count), show_locations), 0};
}

// Keeps the JSON of a board's top for each title, statistic, count and location choice. A stored
// text is used only if it was made from the very same BoardTop object, so a new top replaces the
// old text without any separate invalidation. The entry shares ownership of its BoardTop, so a
// newer one cannot turn up at the same address and be taken for it.
std::string Service::top_json(const std::string& title, const std::string& statistic,
                              const std::shared_ptr<const BoardTop>& top, int count, bool show_locations) {
    const auto key = std::make_tuple(std::string_view(title), std::string_view(statistic), count, show_locations);
    std::shared_ptr<const std::string> json;
    {
        std::lock_guard lock(rendered_mutex_);
        const auto it = rendered_.find(key);
        if (it != rendered_.end() && it->second.top == top) json = it->second.json;
    }
    // The lock is released by now; the shared pointer keeps the text alive even if another thread
    // replaces the entry. Rendering happens outside the lock too, so two threads may render the
    // same board at once, and the later insert stays.
    if (json) return *json;
    json = std::make_shared<const std::string>(
        board_json(std::span(top->entries).first(std::min(top->entries.size(), static_cast<size_t>(count))), show_locations));
    std::lock_guard lock(rendered_mutex_);
    rendered_.insert_or_assign(RenderedKey(title, statistic, count, show_locations), RenderedTop{top, json});
    return *json;
}

HttpResponse Service::board_around(const Session& session, const RequestBody& body) {
    check_own_player(session, body);
    const std::string& name = statistic_name(body.string("statistic"), "statistic");
    const auto count = static_cast<int>(body.integer("max_results", 1, max_board_entries));
    const bool show_locations = body.object("profile").optional_bool("show_locations", false);
    // Depends on the player, so it goes to storage each time and uses neither the cached top nor
    // the rendered text.
    return {200, board_json(storage_.board_around(session.title, name, session.player_id, count), show_locations), 0};
}

// [SECTION] failures and the session cache

HttpResponse Service::storage_failure(std::exception_ptr error, std::string_view doing) {
    // Rethrowing is how the type behind an exception_ptr is found. An ApiError is passed on
    // without logging; for the rest the text goes to the log and the client gets a general
    // message.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& api) {
        return error_response(api);
    } catch (const SqlError& e) {
        log_.write(LogLevel::error, std::string(doing) + ": the database failed: " + e.what());
        // Kinds other than `failed` answer 503 with a retry after one second. A `failed` one
        // leaves the handler and gets the 500 below.
        if (e.kind() != SqlError::Kind::failed) {
            return error_response(ApiError{503, "unavailable", "the service cannot reach its storage; try again later",
                                           {}, 1});
        }
    } catch (const std::exception& e) {
        log_.write(LogLevel::error, std::string(doing) + ": " + e.what());
    } catch (...) {
        log_.write(LogLevel::error, std::string(doing) + ": an unknown failure");
    }
    return error_response(ApiError{500, "internal_error", "the service failed to answer; try again later", {}});
}

// Returns a copy, so the caller can use the session after the shard's lock is gone. An entry due
// for a recheck is removed here and reported as not found, which makes authenticate() ask storage
// again; there is no separate clean-up by age.
std::optional<Session> Service::cached_session(const std::string& hash, int64_t now_ms) {
    SessionShard& shard = session_cache_[std::hash<std::string>{}(hash) % session_cache_.size()];
    std::lock_guard lock(shard.mutex);
    const auto it = shard.sessions.find(hash);
    if (it == shard.sessions.end()) return std::nullopt;
    if (it->second.recheck_ms <= now_ms) {
        shard.sessions.erase(it);
        return std::nullopt;
    }
    return it->second.session;
}

void Service::cache_session(const std::string& hash, const Session& session, int64_t now_ms) {
    // Must pick the shard the same way as cached_session(), or entries would not be found again.
    SessionShard& shard = session_cache_[std::hash<std::string>{}(hash) % session_cache_.size()];
    std::lock_guard lock(shard.mutex);
    // A full shard is emptied whole, with no record of use to keep. The cost is one storage lookup
    // for each dropped session that is used again.
    if (shard.sessions.size() >= session_shard_limit) shard.sessions.clear();
    // Holds for one minute from now, so a change to the session in storage can take that long to
    // be noticed.
    shard.sessions[hash] = {session, now_ms + session_cache_ms};
}

// Deletes batch after batch, blocking the calling thread until each is done. With 2,300 expired
// sessions the batches are 1000, 1000 and 300, and the last one ends the loop; with exactly 2,000
// a third call that deletes nothing is needed.
void Service::delete_expired_sessions() {
    int64_t total = 0;
    for (;;) {
        std::promise<int64_t> batch;
        // The callback uses `batch` by reference, which works because get() below waits for its
        // result before the promise goes out of scope.
        storage_.delete_expired_sessions(now(), [&](int64_t deleted, std::exception_ptr error) {
            if (error) batch.set_exception(error);
            else batch.set_value(deleted);
        });
        try {
            const int64_t deleted = batch.get_future().get();
            total += deleted;
            if (deleted < 1000) break;  // a full batch means there are more
        } catch (...) {
            // Called for its logging only; the answer it builds is dropped. What earlier batches
            // deleted is still counted and logged below.
            storage_failure(std::current_exception(), "deleting expired sessions");
            break;
        }
    }
    if (total > 0) log_.write(LogLevel::info, "deleted " + std::to_string(total) + " expired sessions");
}

}  // namespace stats
