// Test support for the game's online side: the real statistics service in the test's process (its
// SQLite storage in a temporary folder, its HTTP server on a free loopback port) with a switch of
// faults in front of it, raw sockets that misbehave below HTTP, and a headless engine whose
// statistics client talks to them over real HTTP.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stats/api/service.h"
#include "stats/http/server.h"
#include "stats/storage/storage.h"
#include "tests/support/test_engine.h"

namespace online_test {

/// How the service answers a request it is told to fail.
struct Fault {
    enum class Kind { delay, status, garbage } kind = Kind::status;
    int delay_ms = 0;             // delay: the real answer comes this much later
    unsigned status = 500;        // status: this error, with the service's error body
    std::string code = "internal_error";
    std::string message = "the service failed";
    std::vector<std::pair<std::string, std::string>> details;
    int64_t retry_after = 0;
    std::string body;  // garbage: an answer of `status` with this body

    static Fault delayed(int ms) {
        Fault f;
        f.kind = Kind::delay;
        f.delay_ms = ms;
        return f;
    }
    static Fault error(unsigned status, std::string code, std::string message, int64_t retry_after = 0) {
        Fault f;
        f.status = status;
        f.code = std::move(code);
        f.message = std::move(message);
        f.retry_after = retry_after;
        return f;
    }
    static Fault garbage(std::string body, unsigned status = 200) {
        Fault f;
        f.kind = Kind::garbage;
        f.status = status;
        f.body = std::move(body);
        return f;
    }
};

struct ServerOptions {
    std::optional<stats::Location> local_location;  // where loopback clients are
    int64_t ticket_lifetime_ms = 24 * 60 * 60 * 1000;
    stats::RateLimit per_ticket{};   // off
    stats::RateLimit per_address{};  // off
    bool trust_loopback_proxy = true;  // X-Forwarded-For from the test's own requests names the client

    static ServerOptions located(std::string city, std::string country) {
        ServerOptions o;
        o.local_location = stats::Location{std::move(city), std::move(country)};
        return o;
    }
    static ServerOptions tickets_lasting(int64_t ms) {
        ServerOptions o;
        o.ticket_lifetime_ms = ms;
        return o;
    }
    static ServerOptions ticket_rate(stats::RateLimit limit) {
        ServerOptions o;
        o.per_ticket = limit;
        return o;
    }
};

/// The real riffball-stats on loopback, title "RFBL", with faults that can be switched on per path.
class StatsServer {
public:
    explicit StatsServer(ServerOptions options = {});
    ~StatsServer();

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    uint16_t port() const { return port_; }
    stats::Storage& storage() { return *storage_; }
    /// The service's clock, Unix milliseconds; tests move it on to expire tickets.
    std::atomic<int64_t>& now_ms() { return now_ms_; }

    /// The next `times` requests to `path` (all of them with -1) meet `fault`.
    void fault(const std::string& path, Fault fault, int times = -1);
    void clear_faults();
    /// Requests that reached `path` so far (failed ones included).
    int requests(const std::string& path) const;

    /// Stops listening: the port refuses connections until `start` opens it again.
    void stop();
    void start();

    /// Replaces the table of locations (for X-Forwarded-For addresses of the seeding helpers).
    void set_locations(const std::vector<stats::LocationRange>& ranges) { storage_->replace_locations(ranges); }

    class Front;

private:
    ServerOptions options_;
    std::atomic<int64_t> now_ms_{1'750'000'000'000};
    std::string folder_;
    std::unique_ptr<stats::Logger> log_;
    std::unique_ptr<stats::Storage> storage_;
    std::unique_ptr<stats::Service> service_;
    std::unique_ptr<Front> front_;
    std::unique_ptr<stats::HttpServer> server_;
    uint16_t port_ = 0;
};

/// A statistic as the service holds it, read over HTTP.
struct Stored {
    int32_t value = 0;
    int64_t version = 0;
};

/// Blocking calls to the service from the test itself, as other players.
class Player {
public:
    /// Logs `custom_id` in at `server` (creating the player) from `address` (a location's range).
    Player(StatsServer& server, std::string custom_id, const std::string& address = "");
    const std::string& id() const { return player_id_; }
    void set(const std::string& statistic, int32_t value);
    /// The statistic as stored, or nothing when the player does not have it.
    std::optional<Stored> get(const std::string& statistic);
    /// Its value; -1 when the player does not have it.
    int32_t value(const std::string& statistic) {
        const auto s = get(statistic);
        return s ? s->value : -1;
    }

private:
    StatsServer& server_;
    std::string ticket_;
    std::string player_id_;
};

/// A misbehaving peer below HTTP on a loopback port.
class RawServer {
public:
    enum class Mode {
        never_accept,  // the listen queue is full: connections are never made (connect timeout)
        silent,        // accepts, reads, never answers
        not_http,      // answers bytes that are not HTTP and closes
    };
    explicit RawServer(Mode mode);
    ~RawServer();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    Mode mode_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;  // connections that fill the listen queue
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// riffball-stats itself as a child process on a SQLite file of its own, on a free loopback port.
class ChildService {
public:
    ChildService();
    ~ChildService();  // SIGTERM, then waits
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string folder_;
    int pid_ = -1;
    uint16_t port_ = 0;
};

/// A port on loopback that nothing listens on.
uint16_t closed_port();

/// A headless engine whose statistics client talks HTTP to `url`, with timeouts short enough for
/// tests.
class OnlineGame : public test::EngineHarness {
public:
    OnlineGame() { rt::set_log_to_stderr(false); }
    ~OnlineGame() { rt::set_log_to_stderr(true); }
    void point_at(const std::string& url, std::chrono::milliseconds total_timeout = std::chrono::milliseconds(3000));

    /// Runs frames until `done` holds; false when `real_seconds` of real time pass first.
    bool run_until(const std::function<bool()>& done, double real_seconds = 10);
    /// Runs frames until the client has nothing pending (and at least `min_frames`); false on timeout.
    bool settle(int min_frames = 2, double real_seconds = 10);
};

/// A scene object's first label's text (empty when there is none).
std::string label_text(const std::string& object_name);
/// The lines of `text`, split at line feeds; a text ending in one has no empty last line.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace online_test
