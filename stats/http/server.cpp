/*
 * Serves HTTP/1.1 with one event loop per thread. The first loop accepts connections and deals
 * them out in turn; each Connection then cycles through read, handler and write on its own loop,
 * one request at a time. The handler may answer from another thread, since the answer is posted
 * back to the connection's loop. Connections keep themselves alive through the shared pointers in
 * their pending operations, and the server holds only weak ones, which it uses to reach them when
 * it stops. Shutdown lets requests in progress finish before the threads are joined.
 */
#include "stats/http/server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <charconv>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace stats {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

int64_t system_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Address address_of(const net::ip::address& ip) {
    if (ip.is_v4()) return *parse_address(ip.to_v4().to_string());
    const auto v6 = ip.to_v6();
    if (v6.is_v4_mapped()) return *parse_address(net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string());
    return *parse_address(v6.to_string());
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

class Connection;

// The state shared by all connections, which refer to it by plain reference. Only `stopping` and
// the connections map are meant for several threads, the one being atomic and the other under its
// mutex; the accepting members belong to the first loop once it runs.
struct HttpServer::Impl {
    Impl(ServerSettings s, HttpHandler& h, Logger& l) : settings(std::move(s)), handler(h), log(l) {
        if (!settings.clock) settings.clock = system_ms;
        if (settings.threads < 1) settings.threads = 1;
        for (int i = 0; i < settings.threads; ++i) {
            // The hint 1 tells Asio that a single thread will run this loop, which is what start()
            // sets up.
            loops.push_back(std::make_unique<net::io_context>(1));
            // Without a guard, run() would return at once on a loop that has no connection yet,
            // and its thread would be gone when one is assigned.
            keep_running.push_back(net::make_work_guard(*loops.back()));
        }
        // Bound to the first loop, so its completion handlers run on that loop's thread whichever
        // loop the new socket belongs to.
        acceptor.emplace(*loops[0]);
    }

    void accept();
    void close_connections();
    Address client_address(const Address& peer, std::string_view forwarded_for) const;
    bool trusted(const Address& address) const {
        for (const Address& proxy : settings.trusted_proxies)
            if (proxy == address) return true;
        return false;
    }

    ServerSettings settings;
    HttpHandler& handler;
    Logger& log;
    // One event loop per thread, each with the connections it was given: a connection's work never
    // moves between threads, so there are no strands to hand over and fewer threads to wake.
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;  // until stop
    // Needs no lock: accept() is first called before the threads start, and afterwards only from
    // the first loop.
    size_t next_loop = 0;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    bool started = false;
    uint16_t bound_port = 0;
    std::mutex connections_mutex;
    // Weak, so that being listed does not keep a finished connection alive; the destructor removes
    // the entry.
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
    std::optional<net::steady_timer> accept_retry;  // after the process ran out of descriptors
};

// One client connection: reads a request, hands it to the handler, writes the answer, and waits
// for the next one. Everything of a connection runs on its event loop's one thread.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

    // Takes connections_mutex, so the last shared pointer to a connection must never be dropped by
    // a thread that holds it.
    ~Connection() {
        std::lock_guard lock(server_.connections_mutex);
        server_.connections.erase(this);
    }

    void start() {
        {
            // Registration cannot move to the constructor: weak_from_this is empty until a
            // shared_ptr owns the object.
            std::lock_guard lock(server_.connections_mutex);
            server_.connections.emplace(this, weak_from_this());
        }
        beast::error_code ec;
        stream_.socket().set_option(tcp::no_delay(true), ec);
        const auto peer = stream_.socket().remote_endpoint(ec);
        if (ec) return;  // gone already
        peer_ = address_of(peer.address());
        // start() is called on the accepting loop's thread; from here on the connection works on
        // its own loop. If start() returned before this, no one holds the connection any more and
        // it is destroyed.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

    /// From any thread: the server stops. An idle connection closes now, a busy one after its answer.
    void close_when_idle() {
        // Posted, because the flags and the stream belong to the loop's thread. Shutting down an
        // idle socket makes its waiting read fail, and that ends the connection; a busy one sees
        // closing_ when it writes its answer.
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            self->closing_ = true;
            if (!self->busy_) {
                beast::error_code ec;
                self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
                self->stream_.close();
            }
        });
    }

private:
    void read() {
        if (closing_ || server_.stopping) return close();
        // A big buffer left by a big request is given back; idle connections stay small.
        if (buffer_.size() == 0 && buffer_.capacity() > 16 * 1024) buffer_.shrink_to_fit();
        // A Beast parser reads a single message, so each request gets a new one. Bytes of a
        // following request that arrived early stay in buffer_, which is kept between reads.
        parser_.emplace();
        parser_->body_limit(server_.settings.body_limit);
        parser_->header_limit(static_cast<uint32_t>(server_.settings.header_limit));
        // One deadline covers both the wait for the request and the reading of it; it is not
        // extended as bytes arrive.
        stream_.expires_after(server_.settings.idle_timeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            return answer_unreadable(400, "body_too_large",
                                     "the request body is larger than " +
                                         std::to_string(server_.settings.body_limit / 1024) + " KiB");
        }
        if (ec == http::error::header_limit) return answer_unreadable(400, "headers_too_large", "the request headers are too large");
        // Parser errors share Beast's HTTP category, network errors and timeouts do not. Two of
        // that category are left out, because they mean the client closed the connection, between
        // requests or in the middle of one, and are handled by the plain close below.
        if (ec && ec.category() == beast::error_code(http::error::end_of_stream).category() && ec != http::error::end_of_stream &&
            ec != http::error::partial_message) {
            return answer_unreadable(400, "malformed_request", "the request is not valid HTTP/1.1");
        }
        if (ec) return close();  // closed, timed out or reset: nobody to answer

        auto& message = parser_->get();
        started_ = std::chrono::steady_clock::now();
        busy_ = true;
        keep_alive_ = message.keep_alive();
        HttpRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // Moved rather than copied, as bodies can be large. The other fields are copied into
        // strings, so nothing refers to the parser when it is reset below.
        request.body = std::move(message.body());
        request.authorization = std::string(message[http::field::authorization]);
        request.client = server_.client_address(peer_, message["X-Forwarded-For"]);
        request.received_ms = server_.settings.clock();
        method_ = request.method;
        // The log gets the path without its query: "/a?b=1" is logged as "/a". Without a '?' find
        // gives npos and the whole target is kept.
        path_ = request.target.substr(0, request.target.find('?'));
        client_ = format_address(request.client);
        parser_.reset();

        // The work guard keeps the event loop running while the handler is busy elsewhere.
        server_.handler.handle(
            std::move(request), [self = shared_from_this(), guard = net::make_work_guard(stream_.get_executor())](
                                    HttpResponse response) mutable {
                // The handler may call this from a database thread, so the write is posted to the
                // connection's loop. It must be called at most once per request: a second answer
                // would replace response_ while the first is being sent.
                net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
                    self->write(std::move(response));
                });
            });
    }

    void answer_unreadable(unsigned status, std::string_view code, const std::string& message) {
        started_ = std::chrono::steady_clock::now();
        busy_ = true;
        keep_alive_ = false;  // the rest of what it sent cannot be read as requests
        // After a body over the limit the headers are known and the log line can name the request;
        // if reading failed within the headers, it shows "-" instead.
        const auto* request = parser_ && parser_->is_header_done() ? &parser_->get() : nullptr;
        method_ = request ? std::string(request->method_string()) : "-";
        path_ = request ? std::string(request->target().substr(0, request->target().find('?'))) : "-";
        // The direct peer, not a forwarded client, since the headers may not have been read.
        client_ = format_address(peer_);
        write(server_.handler.unreadable(status, code, message));
    }

    void write(HttpResponse answer) {
        // Decided once and captured by the completion handler, so what the Connection header
        // promises and what happens after the write agree. A stop that begins during the write is
        // caught by read().
        const bool keep_alive = keep_alive_ && !closing_ && !server_.stopping;
        response_ = {};
        response_.version(11);
        response_.result(answer.status);
        response_.set(http::field::server, "riffball-stats");
        response_.set(http::field::content_type, "application/json");
        response_.set(http::field::cache_control, "no-store");
        if (answer.retry_after > 0) response_.set(http::field::retry_after, std::to_string(answer.retry_after));
        response_.body() = std::move(answer.body);
        response_.keep_alive(keep_alive);
        // Sets Content-Length from the body, so it has to come after the body is in place.
        response_.prepare_payload();

        // Logged before sending, so the time covers the handler and any wait for its thread, but
        // not the client's speed in receiving.
        if (server_.log.enabled(LogLevel::info)) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
            char took[32];
            std::snprintf(took, sizeof took, "%.3f ms", ms);
            server_.log.write(LogLevel::info, method_ + " " + path_ + " " + std::to_string(answer.status) + " " + took +
                                                  " " + client_);
        }
        stream_.expires_after(server_.settings.idle_timeout);
        http::async_write(stream_, response_, [self = shared_from_this(), keep_alive](beast::error_code ec, size_t) {
            self->busy_ = false;
            if (ec || !keep_alive) return self->close();
            // The next read starts only when the answer is out, so requests sent back to back are
            // answered in their order.
            self->read();
        });
    }

    // Errors are ignored because the peer may already be gone. The object itself lives until the
    // last handler that holds it has finished.
    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;  // kept while it is written
    Address peer_;
    bool busy_ = false;     // a request is read and not yet answered
    bool closing_ = false;  // the server stops: no further request on this connection
    bool keep_alive_ = true;
    std::chrono::steady_clock::time_point started_;
    std::string method_, path_, client_;  // for the log line
};

// Walks X-Forwarded-For from its right end. With trusted proxies P and Q, peer P and the header
// "F, C, Q", Q is skipped and C is the answer; F is never looked at, since C could have sent it
// itself. A peer that is not a trusted proxy gets its own address, whatever the header says.
Address HttpServer::Impl::client_address(const Address& peer, std::string_view forwarded_for) const {
    if (forwarded_for.empty() || !trusted(peer)) return peer;
    // The proxies append: the nearest address not of a trusted proxy is the client.
    Address client = peer;
    while (!forwarded_for.empty()) {
        const size_t comma = forwarded_for.rfind(',');
        const std::string_view item = trim(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
        forwarded_for = comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
        const auto address = parse_address(item);
        // An item that is no address ends the walk with the last good one, at worst the peer. If
        // every item is a trusted proxy, the leftmost is the answer.
        if (!address) break;
        client = *address;
        if (!trusted(client)) break;
    }
    return client;
}

void HttpServer::Impl::accept() {
    // Takes the loops in turn: with three, connections go to 0, 1, 2, 0 and so on.
    net::io_context& loop = *loops[next_loop++ % loops.size()];
    acceptor->async_accept(loop, [this](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor completes the waiting accept with an error; returning here ends the
        // chain without logging it or starting a retry.
        if (stopping || !acceptor->is_open()) return;
        if (ec) {
            // Out of file descriptors, most likely: wait a little instead of spinning.
            log.write(LogLevel::warning, "cannot accept a connection: " + ec.message());
            accept_retry.emplace(*loops[0], std::chrono::milliseconds(100));
            accept_retry->async_wait([this](beast::error_code) {
                if (!stopping) accept();
            });
            return;
        }
        std::make_shared<Connection>(std::move(socket), *this)->start();
        accept();
    });
}

void HttpServer::Impl::close_connections() {
    // Declared outside the lock's scope on purpose. One of these pointers may turn out to be the
    // last, and the destructor it then runs locks connections_mutex itself.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(connections_mutex);
        for (auto& [raw, weak] : connections)
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
    }
    for (auto& connection : open) connection->close_when_idle();
}

HttpServer::HttpServer(ServerSettings settings, HttpHandler& handler, Logger& log)
    : impl_(std::make_unique<Impl>(std::move(settings), handler, log)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::start() {
    Impl& s = *impl_;
    beast::error_code ec;
    const auto ip = net::ip::make_address(s.settings.host, ec);
    const std::string where = s.settings.host + ":" + std::to_string(s.settings.port);
    if (ec) throw std::runtime_error("cannot listen on " + where + ": '" + s.settings.host + "' is not an IP address");
    const tcp::endpoint endpoint(ip, s.settings.port);
    // Reads the `ec` that the failed step has just set, so it must be called before another
    // operation overwrites it.
    auto fail = [&](const char* doing) {
        throw std::runtime_error("cannot listen on " + where + ": " + doing + ": " + ec.message());
    };
    s.acceptor->open(endpoint.protocol(), ec);
    if (ec) fail("open");
    s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
    s.acceptor->bind(endpoint, ec);
    if (ec) fail("bind");
    s.acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) fail("listen");
    // With port 0 the system picks a free port, so the real one is asked for here and given out by
    // port().
    s.bound_port = s.acceptor->local_endpoint().port();
    // The first accept is set up before any thread runs, so it cannot overlap with a completion on
    // the first loop.
    s.accept();
    s.started = true;
    for (auto& loop : s.loops) s.threads.emplace_back([&loop] { loop->run(); });
}

uint16_t HttpServer::port() const { return impl_->bound_port; }

// The exchange lets the first call do the shutdown. A later one, such as the destructor's after an
// explicit stop, finds nothing left to join, and a server that never started has no threads. Call
// it from outside the loops, because it waits for their threads.
void HttpServer::stop() {
    Impl& s = *impl_;
    if (!s.started || s.stopping.exchange(true)) {
        for (auto& thread : s.threads)
            if (thread.joinable()) thread.join();
        return;
    }
    // The acceptor and the retry timer are used by the first loop's thread, so they are closed
    // there. A cancelled retry still runs its handler, which sees `stopping` and does not accept
    // again.
    net::post(*s.loops[0], [&s] {
        beast::error_code ec;
        s.acceptor->close(ec);
        if (s.accept_retry) s.accept_retry->cancel();
    });
    s.close_connections();
    // Each loop ends by itself once its last connection has closed and no answer is pending.
    s.keep_running.clear();
    for (auto& thread : s.threads) thread.join();
}

// Splits at the last colon because IPv6 addresses contain colons themselves: "[::]:8080" gives
// "::" and 8080. `port` is written only on success, but `host` may have changed when this answers
// false.
bool parse_listen_address(const std::string& text, std::string& host, uint16_t& port, std::string& error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        error = "--listen needs ADDR:PORT (for example 127.0.0.1:8080 or [::]:8080), not '" + text + "'";
        return false;
    }
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port_text = text.substr(colon + 1);
    // Wider than the port, so that 70000 is read as it is and refused by the range check instead
    // of being cut to 16 bits.
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || value > 65535) {
        error = "--listen needs a port from 0 to 65535, not '" + port_text + "'";
        return false;
    }
    beast::error_code parse_error;
    net::ip::make_address(host, parse_error);
    if (parse_error) {
        error = "--listen needs an IP address before the port, not '" + host + "'";
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace stats
