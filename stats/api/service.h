// The statistics service's operations over HTTP (docs/stats-service.md lists every request and
// answer): log in with a custom ID, read and update the player's statistics, a page of a
// leaderboard, and the leaderboard around the player.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "stats/base/log.h"
#include "stats/base/work_queue.h"
#include "stats/http/server.h"
#include "stats/locations/location_csv.h"
#include "stats/security/rate_limiter.h"
#include "stats/storage/storage.h"

namespace stats {

struct ApiError;
class RequestBody;

struct ServiceSettings {
    std::vector<std::string> titles;                            // the title identifiers accepted at login
    std::vector<std::string> statistics{"level", "headbangs"};  // the statistic names accepted
    int64_t ticket_lifetime_ms = 24 * 60 * 60 * 1000;           // a session ticket expires after this
    RateLimit per_address{50, 200};                             // requests per client address
    RateLimit per_ticket{10, 50};                               // requests per session ticket
    std::optional<Location> local_location;  // where loopback and private clients are; nothing: no location
    std::function<int64_t()> clock;          // Unix milliseconds; empty: the system clock
    // Threads that answer the requests, so that the server's threads never wait for the database
    // (PostgreSQL, where each statement waits for a round trip); 0: the server's threads answer.
    int database_threads = 0;
};

/// Limits of the operations, as the documentation gives them.
inline constexpr size_t max_custom_id_bytes = 100;
inline constexpr int max_board_entries = 100;

/// The JSON answer of a leaderboard request: its entries in order, with their locations when asked.
std::string board_json(std::span<const BoardEntry> entries, bool show_locations);

class Service final : public HttpHandler {
public:
    /// Answers with `storage`, which must outlive it.
    Service(ServiceSettings settings, Storage& storage, Logger& log);

    void handle(HttpRequest request, Respond respond) override;
    HttpResponse unreadable(unsigned status, std::string_view code, std::string_view message) override;

    /// Deletes the sessions that have expired, a batch at a time until none is left, and returns;
    /// call it now and then from a thread of its own (not a server thread).
    void delete_expired_sessions();

private:
    void answer(HttpRequest& request, const Respond& respond);
    void route(HttpRequest& request, const Respond& respond);
    void login(const HttpRequest& request, const RequestBody& body, const Respond& respond);
    HttpResponse read_statistics(const Session& session, const RequestBody& body);
    void update_statistics(const Session& session, const RequestBody& body, const Respond& respond);
    HttpResponse board(const Session& session, const RequestBody& body);
    HttpResponse board_around(const Session& session, const RequestBody& body);

    /// The session of the request's ticket, or an ApiError (401, 429).
    Session authenticate(const HttpRequest& request);
    /// Checks an optional player_id of the body names the session's own player.
    void check_own_player(const Session& session, const RequestBody& body) const;
    const std::string& statistic_name(const std::string& name, const std::string& field) const;
    /// The answer for a failed storage call: logged here, told to the client without detail.
    HttpResponse storage_failure(std::exception_ptr error, std::string_view doing);
    int64_t now() const { return settings_.clock(); }

    // Sessions already checked: a ticket never changes while it lives, so a cached one is as good
    // as the database's for a minute.
    struct CachedSession {
        Session session;
        int64_t recheck_ms;
    };
    struct SessionShard {
        std::mutex mutex;
        std::unordered_map<std::string, CachedSession> sessions;
    };
    std::optional<Session> cached_session(const std::string& hash, int64_t now_ms);
    void cache_session(const std::string& hash, const Session& session, int64_t now_ms);

    /// The answer for the first `count` entries of a board's top kept in memory: written once for
    /// each top (a change makes a new one), since every player's board asks for the same.
    std::string top_json(const std::string& title, const std::string& statistic,
                         const std::shared_ptr<const BoardTop>& top, int count, bool show_locations);
    struct RenderedTop {
        std::shared_ptr<const BoardTop> top;
        std::shared_ptr<const std::string> json;
    };
    using RenderedKey = std::tuple<std::string, std::string, int, bool>;  // title, statistic, count, locations
    using RenderedKeyView = std::tuple<std::string_view, std::string_view, int, bool>;
    // Orders keys and looks them up by views, so a lookup makes no strings.
    struct RenderedKeyLess {
        using is_transparent = void;
        static RenderedKeyView view(const RenderedKey& k) { return {std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k)}; }
        static RenderedKeyView view(const RenderedKeyView& k) { return k; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const { return view(a) < view(b); }
    };

    ServiceSettings settings_;
    Storage& storage_;
    Logger& log_;
    RateLimiter address_limits_;
    RateLimiter ticket_limits_;
    std::array<SessionShard, 16> session_cache_;
    std::mutex rendered_mutex_;
    std::map<RenderedKey, RenderedTop, RenderedKeyLess> rendered_;
    std::unique_ptr<WorkQueue> database_work_;  // last: its threads end before the rest goes
};

}  // namespace stats
