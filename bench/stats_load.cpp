// stats_load: drives a running riffball-stats over loopback with many clients and reports requests
// per second and p50/p99 latency per operation (docs/benchmarks.md).
//
//   stats_load --port P --players N [--seed] [--busy 64] [--idle 10000] [--seconds 20] [--rate R]
//              [--mix L,R,U,T,A]
//
// --seed first creates players 0..N-1 (login, then level and headbangs from game-like spreads).
// --idle opens that many keep-alive connections, each makes one request and then waits, open, for
// the whole run. --busy connections then send the mix (logins 10 %, statistics reads 25 %, updates
// 20 %, top-100 boards 25 %, boards around the player 20 %; --mix gives other percentages in that
// order) in a closed loop for --seconds, then, with --rate, at a fixed total rate for --seconds
// more, latency counted from when each request was due, so a stall shows in the tail instead of
// slowing the senders.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cmath>
#include <deque>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The values index operation_names, the mix percentages and the Recorder's arrays, so all of these
// must keep the same order. operation_count stays last because it sizes the arrays and ends the
// loops.
enum Operation { login_op, read_op, update_op, top_op, around_op, operation_count };
constexpr const char* operation_names[] = {"login", "statistics/get", "statistics/update", "leaderboard top 100",
                                           "leaderboard around"};
constexpr std::array<int, operation_count> default_mix = {10, 25, 20, 25, 20};

// Defaults that main overwrites from the command line. It refuses zero for players, threads, busy
// and tickets, because later code takes remainders by the first two and by the number of tickets,
// and needs at least one busy connection to do the work.
struct Settings {
    std::string host = "127.0.0.1";
    uint16_t port = 8080;
    std::string title = "RFBL";
    int players = 100'000;
    bool seed = false;
    int busy = 64;
    int idle = 10'000;
    double seconds = 20;
    double rate = 0;  // requests a second in all; 0: no fixed-rate phase
    int threads = 4;
    int tickets = 20'000;  // players logged in before the run, whose tickets the mix uses
    std::array<int, operation_count> mix = default_mix;  // percent of each operation
};


// Game-like spreads: most players on low levels, a long tail of headbangs.
int32_t random_level(std::mt19937_64& random) {
    // An exponential draw with mean 8, cut to a whole number: about 37 % of players reach level 8
    // or more, and the rare long draws stop at 200.
    return std::min(200, static_cast<int32_t>(std::exponential_distribution<double>(1.0 / 8)(random)));
}
int32_t random_headbangs(std::mt19937_64& random) {
    // Mean 400 and no cap: half the draws fall below about 277, while a few run into the
    // thousands.
    return static_cast<int32_t>(std::exponential_distribution<double>(1.0 / 400)(random));
}
std::string custom_id(int player) { return "load-player-" + std::to_string(player); }

// A text search, not a JSON parser: it returns what stands between the quotes after the first
// "name":" and gives an empty string when the name is missing. From {"session_ticket":"abc"} it
// takes abc. It relies on there being no space after the colon and no escaped quote in the value.
std::string field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = json.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + key.size();
    return json.substr(start, json.find('"', start) - start);
}

// Collects results from all the loop threads, hence the mutex. A failed request adds its latency
// as well as an error, so the errors are part of the request count and of the quantiles.
struct Recorder {
    std::mutex mutex;
    std::array<std::vector<uint32_t>, operation_count> micros;  // latency of each answered request
    std::array<uint64_t, operation_count> errors{};
    void add(Operation op, Clock::duration latency, bool ok) {
        const auto us = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(latency).count());
        std::lock_guard lock(mutex);
        micros[op].push_back(us);
        if (!ok) ++errors[op];
    }
    void report(const char* phase, double seconds) {
        std::lock_guard lock(mutex);
        uint64_t total = 0;
        for (auto& v : micros) total += v.size();
        std::printf("\n%s: %.0f requests/s over %.1f s\n", phase, static_cast<double>(total) / seconds, seconds);
        std::printf("  %-22s %10s %10s %9s %9s %9s %7s\n", "operation", "requests", "req/s", "p50 ms", "p99 ms",
                    "max ms", "errors");
        for (int op = 0; op < operation_count; ++op) {
            auto& v = micros[static_cast<size_t>(op)];
            if (v.empty()) continue;
            std::sort(v.begin(), v.end());
            // Picks the sample at position q times the count, rounded down, and turns microseconds
            // into milliseconds. With 150 samples, 0.99 gives 148.5 and so index 148, the 149th
            // smallest. The sort above must come first, and the empty case has already been
            // skipped, so size() - 1 cannot wrap.
            auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))] / 1000.0; };
            std::printf("  %-22s %10zu %10.0f %9.3f %9.3f %9.3f %7llu\n", operation_names[op], v.size(),
                        static_cast<double>(v.size()) / seconds, at(0.5), at(0.99), v.back() / 1000.0,
                        static_cast<unsigned long long>(errors[static_cast<size_t>(op)]));
        }
        // Emptied so that the next phase reports only its own requests.
        for (auto& v : micros) v.clear();
        errors.fill(0);
    }
};

// One keep-alive connection that sends a request, waits for the answer, and asks `next` what to do.
class Client : public std::enable_shared_from_this<Client> {
public:
    using Next = std::function<void(Client&)>;
    // Each client lives on one event loop of one thread, so it needs no strand.
    Client(net::io_context& io, const tcp::endpoint& server) : stream_(io), server_(server) {}

    // The handler holds a shared pointer to the client, which keeps the socket alive until the
    // attempt ends. Nagle's algorithm is switched off so that small requests leave at once and its
    // delay does not show up in the latencies.
    void connect(std::function<void(bool)> done) {
        stream_.async_connect(server_, [self = shared_from_this(), done](beast::error_code ec) {
            if (!ec) self->stream_.socket().set_option(tcp::no_delay(true));
            done(!ec);
        });
    }
    /// Sends one request; `done` gets the status (0 when the connection failed) and the body.
    void send(http::verb verb, const std::string& target, std::string body, const std::string& ticket,
              std::function<void(unsigned, const std::string&)> done) {
        // 11 stands for HTTP/1.1, where a connection stays open after an answer unless one side
        // says otherwise.
        request_ = {verb, target, 11};
        request_.set(http::field::host, "127.0.0.1");
        if (!ticket.empty()) request_.set(http::field::authorization, "Bearer " + ticket);
        request_.body() = std::move(body);
        // Sets Content-Length from the body, so it has to follow the assignment of the body.
        request_.prepare_payload();
        // The request, the response, the buffer and this callback are members because they must
        // outlive the asynchronous calls. There is one of each, so a client can carry only one
        // request at a time: the next send has to wait until done has been called.
        done_ = std::move(done);
        http::async_write(stream_, request_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->finish(0);
            // Starts from an empty message, so nothing of the previous answer is left in it.
            // buffer_ is kept, since it may hold bytes already read from the connection.
            self->response_ = {};
            http::async_read(self->stream_, self->buffer_, self->response_,
                             [self](beast::error_code read_ec, size_t) {
                                 self->finish(read_ec ? 0 : self->response_.result_int());
                             });
        });
    }
    auto executor() { return stream_.get_executor(); }

private:
    void finish(unsigned status) {
        // Moved out before the call because done often sends the next request on this same client,
        // which stores a new callback in done_. The body is passed by reference to response_, so a
        // callback must copy what it wants to keep.
        auto done = std::move(done_);
        done(status, response_.body());
    }
    beast::tcp_stream stream_;
    tcp::endpoint server_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
    std::function<void(unsigned, const std::string&)> done_;
};

// Owns the event loops, their threads and the connections, and runs the phases one after another.
// In each phase the calling thread starts the work and then sleeps on a condition variable, while
// callbacks on the loop threads send the following requests and count what has finished. The state
// of a phase lives on the caller's stack, which is why a phase may not return before its callbacks
// are through.
class Load {
public:
    explicit Load(Settings settings)
        : s_(std::move(settings)), server_(net::ip::make_address(s_.host), s_.port) {
        // One event loop per thread, as the service has: the load tool must not be what a figure measures.
        for (int i = 0; i < s_.threads; ++i) {
            // The hint 1 tells Asio that a single thread will run this loop. The guard below keeps
            // run() from returning while the loop has nothing to do, as before the first
            // connection and between phases.
            loops_.push_back(std::make_unique<net::io_context>(1));
            guards_.push_back(net::make_work_guard(*loops_.back()));
        }
        // Started only when loops_ is complete: each thread holds a reference to an element of the
        // vector, which growing it would invalidate.
        for (auto& loop : loops_) threads_.emplace_back([&loop] { loop->run(); });
    }
    // stop() makes run() return even with operations still pending. The threads are joined here,
    // before the members they use are destroyed.
    ~Load() {
        guards_.clear();
        for (auto& loop : loops_) loop->stop();
        for (auto& t : threads_) t.join();
    }

    // Client k goes to loop k % loops; with 4 loops, clients 0, 4 and 8 share loop 0. fixed_rate
    // deals out the busy clients by the same rule, so the two must change together. A client that
    // fails to connect stays in the vector, and a count of 0 returns true at once.
    bool connect_all(std::vector<std::shared_ptr<Client>>& clients, int count) {
        std::atomic<int> pending{count}, failed{0};
        std::mutex m;
        std::condition_variable cv;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_shared<Client>(*loops_[clients.size() % loops_.size()], server_));
            clients.back()->connect([&](bool ok) {
                if (!ok) ++failed;
                if (--pending == 0) {
                    std::lock_guard lock(m);
                    cv.notify_all();
                }
            });
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return pending == 0; });
        if (failed > 0) std::fprintf(stderr, "stats_load: %d of %d connections failed\n", failed.load(), count);
        return failed == 0;
    }

    // Runs `work(client, index, done)` for index 0..count-1 spread over the busy connections.
    void for_each(int count, const std::function<void(Client&, int, std::function<void()>)>& work) {
        std::atomic<int> next{0}, finished{0};
        std::mutex m;
        std::condition_variable cv;
        // Each connection takes the next index, does its work and comes back here through done, so
        // a faster connection handles more indices. The work must call done exactly once on every
        // path: without that call its connection never counts as finished and for_each waits
        // forever.
        std::function<void(Client&)> step = [&](Client& client) {
            const int index = next++;
            if (index >= count) {
                // The count rises under the lock, so the waiting thread cannot see the last value,
                // return and destroy the mutex and the condition variable before notify_all has
                // run.
                std::lock_guard lock(m);
                ++finished;
                cv.notify_all();
                return;
            }
            work(client, index, [&step, &client] { step(client); });
        };
        // Posted rather than called, so that the first step already runs on the thread that owns
        // the client.
        for (auto& client : busy_) net::post(client->executor(), [&step, c = client.get()] { step(*c); });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return finished == static_cast<int>(busy_.size()); });
    }

    // The order matters. Every busy connection must be open or the run ends with 1, whereas
    // missing idle ones are only reported. The idle connections open before anything is measured,
    // and log_in_sample has to fill tickets_ before either load phase draws from it.
    int run() {
        if (!connect_all(busy_, s_.busy)) return 1;
        if (s_.seed) seed();
        if (s_.idle > 0) hold_idle();
        log_in_sample();
        closed_loop();
        if (s_.rate > 0) fixed_rate();
        check_idle();
        return 0;
    }

private:
    void seed() {
        const auto start = Clock::now();
        std::atomic<int> failures{0};
        for_each(s_.players, [&](Client& client, int player, std::function<void()> done) {
            const std::string login = R"({"title":")" + s_.title + R"(","custom_id":")" + custom_id(player) +
                                      R"(","create_account":true})";
            // Two requests in a row on one connection: the ticket in the login's answer authorises
            // the update that sets the player's statistics.
            client.send(http::verb::post, "/v1/login", login, "", [&, player, done](unsigned status, const std::string& body) {
                if (status != 200) {
                    ++failures;
                    // Even a failed login hands the connection back, so the remaining players
                    // still get their turn.
                    return done();
                }
                // Seeded with the player's number, so a player gets the same level and headbangs
                // whenever the seeding is repeated, whichever connection handles it.
                std::mt19937_64 random(static_cast<uint64_t>(player));
                const std::string update = R"({"statistics":[{"name":"level","value":)" +
                                           std::to_string(random_level(random)) + R"(},{"name":"headbangs","value":)" +
                                           std::to_string(random_headbangs(random)) + "}]}";
                client.send(http::verb::post, "/v1/statistics/update", update, field(body, "session_ticket"),
                            [&, done](unsigned update_status, const std::string&) {
                                if (update_status != 200) ++failures;
                                done();
                            });
            });
        });
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("seeded %d players in %.1f s (%.0f players/s), %d failures\n", s_.players, took,
                    s_.players / took, failures.load());
    }

    void hold_idle() {
        const auto start = Clock::now();
        if (!connect_all(idle_, s_.idle)) std::fprintf(stderr, "stats_load: going on with fewer idle connections\n");
        // Counts the connections that failed to open too: their request ends with status 0, which
        // brings pending down but leaves ok alone.
        std::atomic<int> pending{static_cast<int>(idle_.size())}, ok{0};
        std::mutex m;
        std::condition_variable cv;
        for (auto& client : idle_) {
            client->send(http::verb::get, "/v1/health", "", "", [&](unsigned status, const std::string&) {
                if (status == 200) ++ok;
                if (--pending == 0) {
                    std::lock_guard lock(m);
                    cv.notify_all();
                }
            });
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return pending == 0; });
        std::printf("holding %d idle keep-alive connections open (%.1f s to open)\n", ok.load(),
                    std::chrono::duration<double>(Clock::now() - start).count());
    }

    void check_idle() {
        // Nothing was opened with --idle 0. Otherwise the same connections are asked again without
        // reconnecting, so one that was closed during the run is missing from the count.
        if (idle_.empty()) return;
        std::atomic<int> pending{static_cast<int>(idle_.size())}, ok{0};
        std::mutex m;
        std::condition_variable cv;
        for (auto& client : idle_) {
            client->send(http::verb::get, "/v1/health", "", "", [&](unsigned status, const std::string&) {
                if (status == 200) ++ok;
                if (--pending == 0) {
                    std::lock_guard lock(m);
                    cv.notify_all();
                }
            });
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return pending == 0; });
        std::printf("\nidle connections still served after the run: %d of %zu\n", ok.load(), idle_.size());
    }

    void log_in_sample() {
        const int count = std::min(s_.players, s_.tickets);
        // Sized in advance so that each callback writes an element of its own, from whichever
        // thread it runs on, and the vector never grows meanwhile.
        tickets_.assign(static_cast<size_t>(count), {});
        for_each(count, [&](Client& client, int i, std::function<void()> done) {
            // Steps of 7919, a prime, scatter the sample over the whole range of players. With
            // 100,000 players, i = 1 gives player 7919 and i = 13 gives 102,947 % 100,000 = 2947.
            // The product is taken in 64 bits because it passes the range of a 32-bit int from i =
            // 271,182 on.
            const int player = static_cast<int>((static_cast<int64_t>(i) * 7919) % s_.players);
            const std::string login = R"({"title":")" + s_.title + R"(","custom_id":")" + custom_id(player) +
                                      R"(","create_account":true})";
            client.send(http::verb::post, "/v1/login", login, "", [this, i, done](unsigned, const std::string& body) {
                tickets_[static_cast<size_t>(i)] = field(body, "session_ticket");
                done();
            });
        });
        std::printf("logged in %d players for the mix\n", count);
    }

    // Sends one request of the mix on `client`; `done` runs when it is answered.
    void one_request(Client& client, std::mt19937_64& random, Clock::time_point due, std::function<void()> done) {
        const int roll = static_cast<int>(random() % 100);
        int op = 0;
        // Adds up percentages until the sum exceeds the roll. With the default mix a roll of 9 is
        // a login; a roll of 40 passes 10 and 35 and stops at 55, an update. The test on op keeps
        // the index inside the array.
        for (int sum = s_.mix[0]; roll >= sum && op + 1 < operation_count; sum += s_.mix[static_cast<size_t>(++op)]) {
        }
        const auto operation = static_cast<Operation>(op);
        const std::string& ticket = tickets_[random() % tickets_.size()];
        std::string target, body;
        switch (operation) {
        case login_op:
            target = "/v1/login";
            body = R"({"title":")" + s_.title + R"(","custom_id":")" +
                   custom_id(static_cast<int>(random() % static_cast<uint64_t>(s_.players))) + R"(","create_account":true})";
            break;
        case read_op:
            target = "/v1/statistics/get";
            body = R"({"names":["level","headbangs"]})";
            break;
        case update_op:
            target = "/v1/statistics/update";
            body = R"({"statistics":[{"name":")" + std::string(random() % 2 ? "level" : "headbangs") +
                   R"(","value":)" + std::to_string(random_level(random) + random_headbangs(random)) + "}]}";
            break;
        case top_op:
            target = "/v1/leaderboard";
            body = R"({"statistic":")" + std::string(random() % 2 ? "level" : "headbangs") +
                   R"(","start":0,"max_results":100,"profile":{"show_locations":true}})";
            break;
        default:
            target = "/v1/leaderboard/around";
            body = R"({"statistic":"level","max_results":1,"profile":{"show_locations":true}})";
        }
        client.send(http::verb::post, target, std::move(body), operation == login_op ? std::string() : ticket,
                    [this, operation, due, done](unsigned status, const std::string&) {
                        // Latency runs from due: closed_loop passes the moment of sending,
                        // fixed_rate the scheduled moment. Any status but 200 is an error,
                        // including the 0 of a broken connection.
                        recorder_.add(operation, Clock::now() - due, status == 200);
                        done();
                    });
    }

    // Each busy connection sends its next request as soon as it has the answer to the one before.
    void closed_loop() {
        const auto start = Clock::now();
        const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s_.seconds));
        std::atomic<int> finished{0};
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::mt19937_64> randoms(busy_.size());
        std::function<void(size_t)> step = [&](size_t i) {
            // The time is checked only before a request, so one under way at the end is still
            // awaited and recorded. The report therefore divides by the time that really passed,
            // not by s_.seconds.
            if (Clock::now() >= end) {
                std::lock_guard lock(m);
                ++finished;
                cv.notify_all();
                return;
            }
            one_request(*busy_[i], randoms[i], Clock::now(), [&, i] { step(i); });
        };
        for (size_t i = 0; i < busy_.size(); ++i) {
            // A generator per connection, used only on that connection's thread and so without a
            // lock. The fixed seeds 1, 8, 15 and so on repeat the same random sequences in every
            // run.
            randoms[i].seed(i * 7 + 1);
            net::post(busy_[i]->executor(), [&, i] { step(i); });
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return finished == static_cast<int>(busy_.size()); });
        recorder_.report("closed loop", std::chrono::duration<double>(Clock::now() - start).count());
    }

    // Requests at a fixed total rate, open loop: each event loop sends its share, request k of a loop
    // due at start + k * interval, on whichever of the loop's busy connections is free. A request due
    // while they are all busy waits for the first to come free, and its latency counts from when it
    // was due, so a stall of the service shows in the tail instead of slowing the senders, and a slow
    // answer on one connection does not delay the requests due after it on others.
    void fixed_rate() {
        // The state of one event loop. Once the phase has started, only that loop's thread touches
        // it, so it needs no lock.
        struct Sender {
            std::vector<Client*> free;
            std::deque<Clock::time_point> waiting;  // due and not yet sent
            Clock::time_point next_due;
            int in_flight = 0;
            bool done = false;
            std::mt19937_64 random;
            std::unique_ptr<net::steady_timer> timer;
        };
        const auto loops = loops_.size();
        const auto start = Clock::now();
        const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s_.seconds));
        // The time between two requests of one loop. Four loops at 1000 requests a second give 4
        // ms each, which together make one request per millisecond.
        const auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(loops) / s_.rate));
        std::vector<Sender> senders(loops);
        for (size_t i = 0; i < busy_.size(); ++i) senders[i % loops].free.push_back(busy_[i].get());
        std::atomic<int> finished{0};
        std::mutex m;
        std::condition_variable cv;
        // Pairs due requests, oldest first, with free connections until either runs out. It is
        // called when a tick adds requests and when an answer frees a connection.
        std::function<void(size_t)> send_waiting = [&](size_t l) {
            Sender& sender = senders[l];
            while (!sender.waiting.empty() && !sender.free.empty()) {
                Client* client = sender.free.back();
                sender.free.pop_back();
                const Clock::time_point due = sender.waiting.front();
                sender.waiting.pop_front();
                ++sender.in_flight;
                one_request(*client, sender.random, due, [&, l, client] {
                    --senders[l].in_flight;
                    // The client goes back on the free list before the call below, so a waiting
                    // request can take it at once.
                    senders[l].free.push_back(client);
                    send_waiting(l);
                });
            }
            // A loop is finished when its schedule has reached the end, nothing waits and nothing
            // is in flight. An empty queue alone is not enough, since it is normal between two
            // ticks. The flag makes each loop count once.
            if (!sender.done && sender.next_due >= end && sender.waiting.empty() && sender.in_flight == 0) {
                sender.done = true;
                std::lock_guard lock(m);
                ++finished;
                cv.notify_all();
            }
        };
        std::function<void(size_t)> tick = [&](size_t l) {
            Sender& sender = senders[l];
            // Queues every request that has come due, not just one. If a tick at a 4 ms interval
            // runs 10 ms after next_due, it queues those due at 0, 4 and 8 ms, each with its own
            // due time, and leaves next_due at 12.
            for (const auto now = Clock::now(); sender.next_due <= now && sender.next_due < end; sender.next_due += interval)
                sender.waiting.push_back(sender.next_due);
            send_waiting(l);
            if (sender.next_due < end) {
                // Set to the scheduled time rather than to now plus the interval, so late wake-ups
                // do not add up and lower the rate.
                sender.timer->expires_at(sender.next_due);
                sender.timer->async_wait([&, l](beast::error_code) { tick(l); });
            }
        };
        for (size_t l = 0; l < loops; ++l) {
            senders[l].random.seed(l * 7 + 1);
            // Staggers the loops within one interval: with four loops and 4 ms they start at 0, 1,
            // 2 and 3 ms, instead of all sending at the same moment.
            senders[l].next_due = start + interval * static_cast<int64_t>(l) / static_cast<int64_t>(loops);
            senders[l].timer = std::make_unique<net::steady_timer>(*loops_[l]);
            net::post(*loops_[l], [&, l] { tick(l); });
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return finished == static_cast<int>(loops); });
        char phase[64];
        std::snprintf(phase, sizeof phase, "fixed rate of %.0f requests/s", s_.rate);
        // The phase's own length: longer than asked when the requests fell behind.
        recorder_.report(phase, std::chrono::duration<double>(Clock::now() - start).count());
    }

    Settings s_;
    // Declared before the clients, so it is destroyed after them: their sockets refer to these
    // loops.
    std::vector<std::unique_ptr<net::io_context>> loops_;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
    tcp::endpoint server_;
    std::vector<std::thread> threads_;
    std::vector<std::shared_ptr<Client>> busy_, idle_;
    std::vector<std::string> tickets_;
    Recorder recorder_;
};

// Accepts only text that is a number from end to end: "12x" stops at the x, and an empty string or
// a value too large for int fails as well.
bool parse_int(const std::string& text, int& out) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

// "L,R,U,T,A": percent of logins, reads, updates, top-100 boards and boards around, 100 in all.
bool parse_mix(const std::string& text, std::array<int, operation_count>& mix) {
    size_t at = 0;
    int sum = 0;
    for (size_t op = 0; op < mix.size(); ++op) {
        // The last field takes all the remaining text, so a sixth value makes parse_int fail on
        // the comma, while a missing one leaves find without a result.
        const size_t comma = op + 1 < mix.size() ? text.find(',', at) : text.size();
        if (comma == std::string::npos || !parse_int(text.substr(at, comma - at), mix[op]) || mix[op] < 0) return false;
        sum += mix[op];
        at = comma + 1;
    }
    return sum == 100;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        const std::string v = has_value ? args[i + 1] : "";
        int number = 0;
        bool ok = true;
        if (a == "--seed") {
            s.seed = true;
            // The only option without a value, so it skips the extra step at the end of the loop
            // that passes over the value.
            continue;
        }
        if (!has_value) ok = false;
        else if (a == "--host") s.host = v;
        else if (a == "--port") ok = parse_int(v, number) && number > 0 && number < 65536, s.port = static_cast<uint16_t>(number);
        else if (a == "--title") s.title = v;
        else if (a == "--players") ok = parse_int(v, s.players) && s.players > 0;
        else if (a == "--busy") ok = parse_int(v, s.busy) && s.busy > 0;
        else if (a == "--idle") ok = parse_int(v, s.idle) && s.idle >= 0;
        else if (a == "--threads") ok = parse_int(v, s.threads) && s.threads > 0;
        else if (a == "--tickets") ok = parse_int(v, s.tickets) && s.tickets > 0;
        else if (a == "--seconds") ok = (s.seconds = std::atof(v.c_str())) > 0;
        else if (a == "--rate") ok = (s.rate = std::atof(v.c_str())) >= 0;
        else if (a == "--mix") ok = parse_mix(v, s.mix);
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "stats_load: bad option '%s'\nusage: stats_load --port P --players N [--seed] [--busy 64] "
                                 "[--idle 10000] [--seconds 20] [--rate R] [--threads 4] [--title RFBL] [--mix 10,25,20,25,20]\n", a.c_str());
            return 2;
        }
        ++i;
    }
    // Every connection needs a file descriptor, 10,064 of them with the defaults, while the usual
    // soft limit on Linux is 1024. A process may raise its soft limit up to the hard one without
    // privileges; if that fails, the run goes on with the limit it has.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::printf("stats_load: %s:%u, %d players, %d busy and %d idle connections, %d client threads\n", s.host.c_str(),
                s.port, s.players, s.busy, s.idle, s.threads);
    // The temporary Load is destroyed before main returns, which stops the loops and joins their
    // threads.
    return Load(s).run();
}
