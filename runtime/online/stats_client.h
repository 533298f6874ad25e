// The online statistics service's client: log in with a custom ID, read and update the player's
// statistics, and leaderboards with the players' locations (docs/stats-service.md is the
// service's side of every request).
//
// Every request is asynchronous. Asking only queues it and returns; its result or its error
// callback runs later, on the main thread, from `poll`, which the engine calls once a frame
// beside the platform's callbacks. No callback ever runs inside the call that asked, and no
// request ever blocks a frame: the transfers move on in non-blocking steps.
//
// Whatever goes wrong ends in the error callback with a report text for the log: no answer in
// time, a refused connection, an answer that is not the service's, and every error the service
// answers (its code, message and details). The session of the last successful login lives in
// the client, so it outlasts scenes; a ticket past its lifetime, or one the service no longer
// accepts, reads as not logged in.
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rt {

// --- What the requests and answers hold ---------------------------------------------------------

/// A statistic as the service keeps it.
struct StatisticValue {
    std::string name;
    int32_t value = 0;
    int64_t version = 0;  // how many times the value has changed; 1 once created
};

/// A statistic to store: the name and its new value.
struct StatisticUpdate {
    std::string name;
    int32_t value = 0;
};

struct LoginWithCustomIdRequest {
    std::string title_id;  // empty: the client's title identifier
    std::string custom_id;
    bool create_account = false;
};

struct LoginResult {
    std::string player_id;
    std::string session_ticket;
    bool newly_created = false;
    int64_t ticket_expires_in_seconds = 0;  // the ticket's lifetime; 0 when the service gave none
};

/// What each leaderboard entry's profile carries besides the player's identifier.
struct PlayerProfileConstraints {
    bool show_locations = false;
};

struct PlayerLocation {
    std::string city;          // empty when the service does not know it
    std::string country_code;  // ISO 3166-1 alpha-2 ("DE"), empty when unknown
};

struct PlayerProfile {
    std::string player_id;
    std::vector<PlayerLocation> locations;  // asked for with show_locations; empty when unknown
};

struct LeaderboardEntry {
    int64_t rank = 0;  // 1 + the players with a greater value
    std::string player_id;
    int32_t stat_value = 0;
    PlayerProfile profile;
};

struct LeaderboardRequest {
    std::string statistic_name;
    int32_t start_position = 0;      // 0-based
    int32_t max_results_count = 10;  // 1 to 100
    PlayerProfileConstraints profile_constraints;
};

struct LeaderboardAroundPlayerRequest {
    std::string statistic_name;
    int32_t max_results_count = 10;  // 1 to 100; 1 answers the player's own entry
    std::string player_id;           // empty: the logged-in player
    PlayerProfileConstraints profile_constraints;
};

/// Why a request failed.
struct StatsError {
    int http_status = 0;  // the service's status; 0 when no answer came
    /// The service's error code ("rate_limited", "ticket_expired", ...), or the client's own when
    /// the service did not answer one: "offline", "not_logged_in", "cannot_connect", "timeout",
    /// "network", "bad_answer".
    std::string code;
    std::string message;
    std::vector<std::pair<std::string, std::string>> details;  // field, what is wrong with it
    int retry_after_seconds = 0;                              // from a 429 or 503 answer
    /// One line for the engine log: the operation, the code, the status, the message and the
    /// details. Never holds a ticket.
    std::string report;
};

template <class Result>
using StatsResultCallback = std::function<void(const Result&)>;
using StatsErrorCallback = std::function<void(const StatsError&)>;

// --- The backend -----------------------------------------------------------------------------------

/// One request on its way: POST `body` (JSON) to `path`, with the session `ticket` when not empty.
struct StatsCall {
    uint64_t id = 0;
    std::string path;
    std::string body;
    std::string ticket;
};

/// What came back for a call.
struct StatsReply {
    uint64_t id = 0;
    int status = 0;    // the HTTP status; 0 when no answer came
    std::string body;  // the answer's body
    int retry_after_seconds = 0;
    std::string failure_code;  // no answer: "cannot_connect", "timeout" or "network"
    std::string failure;       // ... and what happened, for the report
};

/// Moves calls to the service and back: HTTP (make_http_stats_transport) or a test's script.
class StatsTransport {
public:
    virtual ~StatsTransport() = default;
    /// Starts `call`; its reply comes from a later `collect`. Must not block.
    virtual void send(StatsCall call) = 0;
    /// Moves the calls in flight on without blocking and appends those that have ended to
    /// `done`. Allocates nothing while no call is in flight.
    virtual void collect(std::vector<StatsReply>& done) = 0;
    virtual size_t in_flight() const = 0;
    /// Where the calls go, for messages (never a user name or password).
    virtual std::string where() const = 0;
    /// Blocks until a call in flight may have moved on, or `most` has passed. Only for clients
    /// that wait for their answers (StatsSettings::answers_next_frame).
    virtual void wait(std::chrono::milliseconds most) = 0;
};

struct HttpStatsSettings {
    std::string url;  // the service's base address: http://HOST:PORT or https://HOST[:PORT][/PATH]
    std::chrono::milliseconds connect_timeout{3000};  // for the connection to be made
    std::chrono::milliseconds total_timeout{10000};   // for the whole request, from when it was sent
    size_t max_answer_bytes = 1 << 20;                 // a longer answer is a failure
};

/// HTTP/1.1 to the service on libcurl's multi interface, keeping its connections open between
/// requests. Null, with `error` saying why, when the URL is not an http:// or https:// address.
std::unique_ptr<StatsTransport> make_http_stats_transport(const HttpStatsSettings& settings, std::string& error);

/// Whether `url` is an address make_http_stats_transport takes; `problem` says what is wrong.
bool valid_stats_url(const std::string& url, std::string& problem);

// --- The client ------------------------------------------------------------------------------------

/// The title identifier the game has when none is configured.
inline constexpr const char* default_stats_title = "RFBL";
/// Four letters or digits.
bool valid_stats_title(const std::string& title);

/// The game's identity at the service.
struct StatsIdentity {
    std::string title_id;   // the game's title identifier (a 4-character setting)
    std::string device_id;  // the device's unique identifier, the custom ID of its logins
};

/// How the engine sets up its client.
struct StatsSettings {
    HttpStatsSettings http;  // http.url empty: offline, nothing is sent
    std::string title_id = default_stats_title;
    std::string device_id;   // empty: device_id_for_this_machine(the data folder)
    /// Each poll waits (up to the total timeout) for the answers of the requests in flight, so
    /// every answer comes at the frame after its request, as on an instant network. Only for
    /// headless runs on the simulated clock, whose frames stand for no real time: the same run
    /// then repeats exactly and its pictures show what the service answered. Never in play.
    bool answers_next_frame = false;
};

/// The engine owns one (rt::stats()); it outlives every scene, and with it the session.
class StatsClient {
public:
    /// Sends through `transport`; null: offline, where every request ends in its error callback
    /// ("offline") at the next poll and nothing is sent.
    StatsClient(std::unique_ptr<StatsTransport> transport, StatsIdentity identity);
    ~StatsClient();
    StatsClient(const StatsClient&) = delete;
    StatsClient& operator=(const StatsClient&) = delete;

    /// Makes each poll wait for the answers in flight, for at most `most` (see
    /// StatsSettings::answers_next_frame); zero: never wait, the default.
    void wait_for_answers(std::chrono::milliseconds most) { wait_most_ = most; }

    /// The title identifier logins use when their request names none.
    void set_title_id(std::string title_id) { title_id_ = std::move(title_id); }
    const std::string& title_id() const { return title_id_; }
    /// The game's configured identity, as the engine was started with it.
    const StatsIdentity& identity() const { return identity_; }

    /// Logs in; a successful answer makes its session the client's, before `on_result` runs.
    void login_with_custom_id(const LoginWithCustomIdRequest& request, StatsResultCallback<LoginResult> on_result,
                              StatsErrorCallback on_error);
    /// A session is held and its ticket has not expired.
    bool is_logged_in() const;
    /// The logged-in player's identifier; empty without a session.
    const std::string& player_id() const;
    /// Forgets the session (the next requests that need one fail with "not_logged_in").
    void log_out();

    /// The logged-in player's statistics named in `names`, in that order; those the player does
    /// not have yet are left out (a new player gets none).
    void get_player_statistics(std::vector<std::string> names, StatsResultCallback<std::vector<StatisticValue>> on_result,
                               StatsErrorCallback on_error);
    /// Stores `statistics` for the logged-in player; the result is the statistics as stored now.
    /// Updates go out one at a time in the order they were asked, so the last one asked is the
    /// one the service keeps.
    void update_player_statistics(std::vector<StatisticUpdate> statistics,
                                  StatsResultCallback<std::vector<StatisticValue>> on_result,
                                  StatsErrorCallback on_error);
    /// A page of a leaderboard, highest value first.
    void get_leaderboard(const LeaderboardRequest& request, StatsResultCallback<std::vector<LeaderboardEntry>> on_result,
                         StatsErrorCallback on_error);
    /// The leaderboard around a player (the logged-in one unless named).
    void get_leaderboard_around_player(const LeaderboardAroundPlayerRequest& request,
                                       StatsResultCallback<std::vector<LeaderboardEntry>> on_result,
                                       StatsErrorCallback on_error);

    /// Moves the requests on and runs the callbacks of those that have ended. Once a frame, from
    /// the engine's frame; requests asked from inside a callback are answered at a later poll.
    /// Allocates nothing while no request is waiting.
    void poll();
    /// Requests asked and not yet answered (their callbacks have not run).
    size_t requests_pending() const;
    bool offline() const { return !transport_; }

    struct Pending;  // one request from its asking to its callback (stats_client.cpp)

private:
    void ask(std::unique_ptr<Pending> request);
    void send(std::unique_ptr<Pending> request);
    void finish(Pending& request, const StatsReply& reply);
    void collect_replies();
    void fail_later(std::unique_ptr<Pending> request, std::string code, std::string message);

    std::unique_ptr<StatsTransport> transport_;
    StatsIdentity identity_;
    std::string title_id_;
    std::string player_id_;
    std::string ticket_;
    std::chrono::steady_clock::time_point ticket_expiry_{};
    uint64_t next_id_ = 1;
    std::vector<std::unique_ptr<Pending>> in_flight_;      // sent, waiting for their replies
    std::deque<std::unique_ptr<Pending>> waiting_updates_;  // behind the update in flight
    bool update_in_flight_ = false;
    std::chrono::milliseconds wait_most_{0};
    std::vector<std::unique_ptr<Pending>> ready_;    // answered, callbacks to run at the next poll
    std::vector<std::unique_ptr<Pending>> running_;  // the callbacks being run now
    std::vector<StatsReply> replies_;
};

// --- The running engine's ----------------------------------------------------------------------------

/// The running engine's statistics client.
StatsClient& stats();
/// The device's unique identifier, as the running engine was given or made it.
const std::string& device_unique_identifier();

/// The device's unique identifier: a SHA-256 of this game's own salt and the machine's id
/// (/etc/machine-id, else /var/lib/dbus/machine-id), 64 hex digits, the same across reinstalls
/// and never the machine's id itself. Where neither file can be read, a random identifier kept
/// in `fallback_file` (when given) stands in, with a warning that it lasts only as long as that
/// file.
std::string make_device_id(const std::vector<std::filesystem::path>& machine_id_files,
                           const std::filesystem::path& fallback_file);
/// make_device_id with the system's machine id files and a fallback file in `data_dir`.
std::string device_id_for_this_machine(const std::filesystem::path& data_dir);

}  // namespace rt
