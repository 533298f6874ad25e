// The HTTP/1.1 server: Boost.Beast on Asio, a fixed number of threads running one event loop.
// A connection costs a socket and its buffers, never a thread, so thousands of clients may keep
// theirs open between requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stats/base/log.h"
#include "stats/locations/address.h"

namespace stats {

/// A request as the service sees it. The body is complete and at most the body limit.
struct HttpRequest {
    std::string method;
    std::string target;
    std::string body;
    std::string authorization;  // the Authorization header, empty when absent
    Address client;             // the client's address (through trusted proxies)
    int64_t received_ms = 0;    // when it was read, on the server's clock
};

struct HttpResponse {
    unsigned status = 200;
    std::string body;          // JSON
    int64_t retry_after = 0;   // seconds, for a 429; 0: no Retry-After header
};

/// Sends the answer to one request. Call it exactly once, from any thread.
using Respond = std::function<void(HttpResponse)>;

/// What answers requests. `handle` runs on a server thread; it may answer later from another.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    virtual void handle(HttpRequest request, Respond respond) = 0;
    /// The answer to a request the server could not read (too large, not HTTP/1.1).
    virtual HttpResponse unreadable(unsigned status, std::string_view code, std::string_view message) = 0;
};

struct ServerSettings {
    std::string host = "127.0.0.1";  // the address to listen on; "::" or "0.0.0.0" for all
    uint16_t port = 8080;            // 0: a free port, see HttpServer::port
    int threads = 4;
    std::chrono::milliseconds idle_timeout{std::chrono::minutes(5)};  // a connection with no request
    size_t body_limit = 64 * 1024;
    size_t header_limit = 8 * 1024;
    std::vector<Address> trusted_proxies;  // peers whose X-Forwarded-For names the client
    std::function<int64_t()> clock;        // Unix milliseconds; empty: the system clock
};

class HttpServer {
public:
    HttpServer(ServerSettings settings, HttpHandler& handler, Logger& log);
    ~HttpServer();  // stops as `stop` does
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds and starts the threads. Throws std::runtime_error naming the address when it cannot listen.
    void start();
    /// The port it listens on (the one chosen for port 0).
    uint16_t port() const;
    /// Stops accepting, closes idle connections, lets requests in progress finish and answer, and
    /// returns when every thread has ended. Safe to call more than once; not from a server thread.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// Splits "ADDR:PORT" ("[::1]:8080" for IPv6). Answers false with `error` set when it is not one.
bool parse_listen_address(const std::string& text, std::string& host, uint16_t& port, std::string& error);

}  // namespace stats
