/*
 * Gives the online tests their servers, further players and helpers that drive the game.
 * StatsServer runs the real service in the test's process behind Front, which counts requests by
 * path and either passes them on or answers with a fault set for that path. Player talks to that
 * server over HTTP, beside the game. RawServer misbehaves below HTTP, and ChildService starts the
 * service as a separate program and learns its port from its log. The game is pointed at one of
 * these addresses and then run frame by frame until a condition holds or real time runs out.
 */
#include "tests/online/online_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "stats/api/api_error.h"
#include "runtime/components/text_label.h"
#include "stats/base/log.h"
#include "tests/stats/http_client.h"

// POSIX leaves the declaration of environ to the program; posix_spawn below hands it on, so the
// child inherits the test's environment.
extern char** environ;

namespace online_test {
namespace {

// Writes 64 random bits as 16 hex digits, which with the closing NUL fill the 17 chars. The suffix
// keeps the folders of tests running at the same time apart.
std::string random_suffix() {
    std::random_device device;
    std::uniform_int_distribution<uint64_t> bits;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits(device)));
    return text;
}

// Returns a listening socket that the caller must close, with its port in port. On failure it
// records a test failure, returns -1 and leaves port as it was.
int loopback_listener(int backlog, uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        ADD_FAILURE() << "cannot listen on loopback";
        return -1;
    }
    // Binding to port 0 lets the kernel choose a free port, so the number has to be read back from
    // the socket.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// --- The service and its faults -------------------------------------------------------------------

class StatsServer::Front final : public stats::HttpHandler {
public:
    // Only a reference is kept, so the service must outlive the Front and its delayed threads.
    explicit Front(stats::Service& service) : service_(service) {}
    ~Front() override { join_delayed(); }

    // Lets every delayed answer go out and its thread end: a thread still holding a connection's
    // answer callback must not outlive the server.
    void join_delayed() {
        // The threads are moved out under the lock but joined without it, so handle() on a server
        // thread need not wait for the whole delay to get the mutex.
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(delayed_);
        }
        for (std::thread& t : threads) t.join();
    }

    // Counts the request, faulty or not, and copies the matching fault out under the lock; the
    // answer itself is made after the lock is released.
    void handle(stats::HttpRequest request, stats::Respond respond) override {
        std::optional<Fault> fault;
        {
            std::lock_guard lock(mutex_);
            ++seen_[request.target];
            // A negative count never runs out, and a positive one falls by one with each use. With
            // times 2 the first two requests get the fault; the rule then stays at 0 and the third
            // goes to the service.
            if (auto it = rules_.find(request.target); it != rules_.end() && it->second.times != 0) {
                fault = it->second.fault;
                if (it->second.times > 0) --it->second.times;
            }
        }
        if (!fault) return service_.handle(std::move(request), std::move(respond));
        switch (fault->kind) {
        case Fault::Kind::delay: {
            std::lock_guard lock(mutex_);
            // The thread takes over both request and respond because handle() returns before the
            // answer is made. The service sees the request only after the delay, and its genuine
            // answer goes out then.
            delayed_.emplace_back([this, delay = fault->delay_ms, request = std::move(request),
                                   respond = std::move(respond)]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                service_.handle(std::move(request), std::move(respond));
            });
            return;
        }
        case Fault::Kind::status:
            return respond(stats::error_response(
                stats::ApiError{fault->status, fault->code, fault->message, fault->details, fault->retry_after}));
        case Fault::Kind::garbage:
            return respond(stats::HttpResponse{fault->status, fault->body, 0});
        }
    }

    stats::HttpResponse unreadable(unsigned status, std::string_view code, std::string_view message) override {
        return service_.unreadable(status, code, message);
    }

    // Replaces an earlier rule for the same path, including what was left of its count.
    void set(const std::string& path, Fault fault, int times) {
        std::lock_guard lock(mutex_);
        rules_[path] = {std::move(fault), times};
    }
    // Drops the rules only: the request counts stay, and answers already delayed still go out.
    void clear() {
        std::lock_guard lock(mutex_);
        rules_.clear();
    }
    int seen(const std::string& path) const {
        std::lock_guard lock(mutex_);
        const auto it = seen_.find(path);
        return it == seen_.end() ? 0 : it->second;
    }

private:
    struct Rule {
        Fault fault;
        int times = -1;
    };
    stats::Service& service_;
    // Guards the rules, the counts and the list of threads, which server threads and the test's
    // own thread both reach.
    mutable std::mutex mutex_;
    std::map<std::string, Rule> rules_;
    std::map<std::string, int> seen_;
    std::vector<std::thread> delayed_;
};

StatsServer::StatsServer(ServerOptions options) : options_(std::move(options)) {
    folder_ = (std::filesystem::temp_directory_path() / ("riffball-online-test-" + random_suffix())).string();
    std::filesystem::create_directories(folder_);
    log_ = std::make_unique<stats::Logger>(stats::LogLevel::off);
    storage_ = stats::Storage::open(folder_ + "/stats.db", 2);
    stats::ServiceSettings settings;
    settings.titles = {"RFBL"};
    settings.ticket_lifetime_ms = options_.ticket_lifetime_ms;
    settings.per_ticket = options_.per_ticket;
    settings.per_address = options_.per_address;
    settings.local_location = options_.local_location;
    // The service reads its time from now_ms_, so a test can let a ticket grow old without
    // waiting.
    settings.clock = [this] { return now_ms_.load(); };
    service_ = std::make_unique<stats::Service>(settings, *storage_, *log_);
    front_ = std::make_unique<Front>(*service_);
    start();
}

// Takes things down in the reverse order of their making, since each uses the one made before it.
// The folder goes last because the database lies in it.
StatsServer::~StatsServer() {
    stop();
    front_.reset();
    service_.reset();
    storage_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void StatsServer::start() {
    if (server_) return;
    stats::ServerSettings settings;
    settings.port = port_;  // 0 the first time; the same port when it starts again
    settings.threads = 2;
    if (options_.trust_loopback_proxy) settings.trusted_proxies = {*stats::parse_address("127.0.0.1")};
    settings.clock = [this] { return now_ms_.load(); };
    server_ = std::make_unique<stats::HttpServer>(settings, *front_, *log_);
    server_->start();
    port_ = server_->port();
}

// Only the HTTP server goes; the service, its storage and the fault rules stay. A later start()
// therefore serves the same data on the same port, like a service that was briefly out of reach.
void StatsServer::stop() {
    if (!server_) return;
    front_->join_delayed();
    server_->stop();
    server_.reset();
}

void StatsServer::fault(const std::string& path, Fault fault, int times) { front_->set(path, std::move(fault), times); }
void StatsServer::clear_faults() { front_->clear(); }
int StatsServer::requests(const std::string& path) const { return front_->seen(path); }

// --- Other players -------------------------------------------------------------------------------

Player::Player(StatsServer& server, std::string custom_id, const std::string& address) : server_(server) {
    stats_test::HttpClient client(server.port());
    std::map<std::string, std::string> headers;
    if (!address.empty()) headers["X-Forwarded-For"] = address;
    const nlohmann::json body = {{"title", "RFBL"}, {"custom_id", custom_id}, {"create_account", true}};
    const stats_test::Answer answer = client.post("/v1/login", body.dump(), "", headers);
    // A failed login is recorded as a test failure and leaves the player's id and ticket empty.
    if (answer.status != 200) {
        ADD_FAILURE() << "cannot log " << custom_id << " in: " << answer.raw;
        return;
    }
    player_id_ = answer.json["player_id"].get<std::string>();
    ticket_ = answer.json["session_ticket"].get<std::string>();
}

void Player::set(const std::string& statistic, int32_t value) {
    stats_test::HttpClient client(server_.port());
    const nlohmann::json body = {{"statistics", {{{"name", statistic}, {"value", value}}}}};
    const stats_test::Answer answer = client.post("/v1/statistics/update", body, ticket_);
    EXPECT_EQ(answer.status, 200u) << answer.raw;
}

// An empty list means the statistic has no value yet and gives nullopt quietly. An answer of the
// wrong shape also gives nullopt, but fails the test.
std::optional<Stored> Player::get(const std::string& statistic) {
    stats_test::HttpClient client(server_.port());
    const stats_test::Answer answer = client.post("/v1/statistics/get", nlohmann::json{{"names", {statistic}}}, ticket_);
    EXPECT_EQ(answer.status, 200u) << answer.raw;
    if (answer.status != 200 || !answer.json.is_object() || !answer.json["statistics"].is_array()) {
        ADD_FAILURE() << "not the service's statistics: " << answer.raw;
        return std::nullopt;
    }
    if (answer.json["statistics"].empty()) return std::nullopt;
    const auto& s = answer.json["statistics"][0];
    return Stored{s["value"].get<int32_t>(), s["version"].get<int64_t>()};
}

// --- Raw sockets -----------------------------------------------------------------------------------

RawServer::RawServer(Mode mode) : mode_(mode) {
    // A backlog of 0 keeps the queue as short as the kernel allows, so a few connections fill it.
    listener_ = loopback_listener(mode == Mode::never_accept ? 0 : 16, port_);
    if (listener_ < 0) return;
    if (mode == Mode::never_accept) {
        // Fill the queue the kernel completes handshakes into; later connections wait for a
        // SYN-ACK that never comes.
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, because a connect that finds the queue full would otherwise hold up
            // this constructor.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    thread_ = std::thread([this] {
        std::vector<int> held;
        while (!stop_) {
            // The wait ends after 20 ms at the latest, so the thread notices stop_; a blocking
            // accept could keep the destructor's join waiting forever.
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            if (mode_ == Mode::not_http) {
                // The request is read before the reply because closing a socket with unread bytes
                // can reset the connection and lose the reply.
                char request[4096];
                (void)::recv(client, request, sizeof request, 0);
                const char reply[] = "hello there, this is no HTTP\r\n\r\n{}";
                (void)::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
                ::close(client);
            } else {
                // The connection stays open without an answer until the server stops, so the
                // client has to run into its own timeout.
                held.push_back(client);
            }
        }
        for (int fd : held) ::close(fd);
    });
}

// The thread is joined before the listener is closed, because it still polls that descriptor.
RawServer::~RawServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

// --- The program --------------------------------------------------------------------------------

ChildService::ChildService() {
    folder_ = (std::filesystem::temp_directory_path() / ("riffball-online-child-" + random_suffix())).string();
    std::filesystem::create_directories(folder_);
    const std::string log = folder_ + "/stderr";
    std::vector<std::string> args{RIFFBALL_STATS_BIN, "--listen", "127.0.0.1:0", "--title", "RFBL", "--db",
                                  folder_ + "/stats.db", "--threads", "1"};
    // The pointers lead into the strings of args, so args must not change before the spawn; the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) ADD_FAILURE() << "cannot start " << args[0];
    posix_spawn_file_actions_destroy(&actions);
    pid_ = pid;
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    // Tries up to 400 times with 25 ms between, about ten seconds, and reads the whole log anew
    // each time. The child was given port 0, so its log is where the real port appears.
    for (int i = 0; i < 400 && port_ == 0; ++i) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        const std::string seen = text.str();
        if (std::regex_search(seen, match, listening)) port_ = static_cast<uint16_t>(std::stoi(match[1]));
        else std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (port_ == 0) ADD_FAILURE() << "riffball-stats did not start";
}

ChildService::~ChildService() {
    // The check matters because kill with pid 0 would signal the test's whole process group.
    // Waiting for the child lets it finish with its database before the folder is removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Takes a port from the kernel and gives it up at once, so a connection there is refused as long
// as nobody else binds it.
uint16_t closed_port() {
    uint16_t port = 0;
    const int fd = loopback_listener(1, port);
    ::close(fd);
    return port;
}

// --- The game ----------------------------------------------------------------------------------------

void OnlineGame::point_at(const std::string& url, std::chrono::milliseconds total_timeout) {
    stats.http.url = url;
    stats.http.connect_timeout = std::chrono::milliseconds(1000);
    stats.http.total_timeout = total_timeout;
}

// Checks done before the first frame, so a condition that already holds runs none. The limit
// counts real seconds and not game time, since the answers come over real sockets.
bool OnlineGame::run_until(const std::function<bool()>& done, double real_seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool OnlineGame::settle(int min_frames, double real_seconds) {
    // These frames run first so that the game can send its requests; otherwise a count of zero
    // could mean that nothing has been asked yet.
    frames(min_frames);
    return run_until([] { return rt::stats().requests_pending() == 0; }, real_seconds);
}

// A missing object, an object without a label and an empty label all give the empty string.
std::string label_text(const std::string& object_name) {
    const rt::SceneObject* o = test::object_named(object_name);
    const rt::TextLabel* label = o ? o->get<rt::TextLabel>() : nullptr;
    return label ? label->text : std::string();
}

// A newline ends a line rather than starting another: "a\n" gives one line, while "a\n\nb" gives
// three with an empty one in the middle. Empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace online_test
