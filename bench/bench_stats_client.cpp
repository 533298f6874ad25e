// The game's share of the statistics client in a frame: the poll with nothing asked, the poll while
// requests wait for the service (here a peer on loopback that never answers, so they stay in
// flight for the whole run), and the frame an answer lands in (the JSON read and the board's
// columns built, through the scripted backend so no network time is in it).
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "game/online/skyboard_common.h"
#include "runtime/app/engine.h"
#include "runtime/online/scripted_stats.h"
#include "runtime/online/stats_client.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A loopback peer that takes every connection and request and never answers.
class SilentPeer {
public:
    SilentPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    const int fd = ::accept(listener_, nullptr, nullptr);
                    if (fd >= 0) held_.push_back(fd);
                }
            }
        });
    }
    ~SilentPeer() {
        stop_ = true;
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::thread thread_;
};

// An engine on an empty scene whose client sends to `url`, or to `transport`.
class ClientEngine {
public:
    explicit ClientEngine(const std::string& url, std::unique_ptr<rt::StatsTransport> transport = nullptr) {
        dir_ = fs::temp_directory_path() / ("riffball-bench-client-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "scenes");
        std::ofstream(dir_ / "scenes" / "build.json") << R"({"scenes": {"0": "empty.json"}})";
        std::ofstream(dir_ / "scenes" / "empty.json") << R"({"objects": []})";
        rt::EngineConfig config;
        config.content_dir = dir_;
        config.store = rt::make_memory_store();
        config.audio_output = rt::AudioOutput::none;
        config.stats.http.url = url;
        config.stats.http.total_timeout = std::chrono::minutes(5);
        config.stats.device_id = "bench-device";
        config.stats_transport = std::move(transport);
        engine_ = std::make_unique<rt::Engine>(std::move(config));
        if (!engine_->start(0)) std::abort();
    }
    ~ClientEngine() {
        engine_.reset();
        fs::remove_all(dir_);
    }
    rt::Engine& engine() { return *engine_; }

private:
    fs::path dir_;
    std::unique_ptr<rt::Engine> engine_;
};

void BM_PollNothingInFlight(benchmark::State& state) {
    SilentPeer peer;
    ClientEngine e(peer.url());
    for (auto _ : state) rt::stats().poll();
}
BENCHMARK(BM_PollNothingInFlight);

// N requests waiting for their answers: what every frame pays until they come.
void BM_PollWaiting(benchmark::State& state) {
    SilentPeer peer;
    ClientEngine e(peer.url());
    for (int64_t i = 0; i < state.range(0); ++i)
        rt::stats().login_with_custom_id({.title_id = {}, .custom_id = "bench-" + std::to_string(i), .create_account = true},
                                         nullptr, nullptr);
    // Connected and sent: from here on only the waiting is measured.
    for (int i = 0; i < 200; ++i) {
        rt::stats().poll();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (auto _ : state) rt::stats().poll();
    if (rt::stats().requests_pending() != static_cast<size_t>(state.range(0)))
        state.SkipWithError("the requests did not stay in flight");
}
BENCHMARK(BM_PollWaiting)->Arg(1)->Arg(3)->Arg(8);

// The whole frame of an empty scene while three requests wait.
void BM_FrameWaiting(benchmark::State& state) {
    SilentPeer peer;
    ClientEngine e(peer.url());
    for (int i = 0; i < 3; ++i)
        rt::stats().login_with_custom_id({.title_id = {}, .custom_id = "bench-" + std::to_string(i), .create_account = true},
                                         nullptr, nullptr);
    for (int i = 0; i < 200; ++i) e.engine().frame();
    for (auto _ : state) e.engine().frame();
}
BENCHMARK(BM_FrameWaiting);

std::string top_100_answer() {
    json entries = json::array();
    for (int i = 0; i < 100; ++i)
        entries.push_back({{"rank", i + 1},
                           {"player_id", "00000000000000" + std::to_string(10 + i)},
                           {"value", 1000 - i},
                           {"profile",
                            {{"player_id", "00000000000000" + std::to_string(10 + i)},
                             {"locations", {{{"city", "Washington, D.C."}, {"country", "US"}}}}}}});
    return json{{"entries", entries}}.dump();
}

// The frame a top-100 board with locations lands in: the answer read and the three columns made.
void BM_AnswerTop100(benchmark::State& state) {
    auto scripted = std::make_unique<rt::ScriptedStatsTransport>();
    const std::string body = top_100_answer();
    scripted->answer = [&body](const rt::StatsCall& call) {
        using Answer = rt::ScriptedStatsTransport::Answer;
        if (call.path == "/v1/login") return Answer::of(200, R"({"player_id":"0000000000000001","session_ticket":"t"})");
        return Answer::of(200, body);
    };
    rt::ScriptedStatsTransport& service = *scripted;
    ClientEngine e("", std::move(scripted));
    rt::stats().login_with_custom_id({.title_id = {}, .custom_id = "bench", .create_account = true}, nullptr, nullptr);
    rt::stats().poll();
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rt::stats().get_leaderboard({.statistic_name = "level",
                                     .start_position = 0,
                                     .max_results_count = 100,
                                     .profile_constraints = {.show_locations = true}},
                                    [&rows](const std::vector<rt::LeaderboardEntry>& entries) {
                                        const Board_Columns columns = board_columns(entries, 100);
                                        rows += columns.value.size() > 0 ? entries.size() : 0;
                                    },
                                    nullptr);
        state.ResumeTiming();
        rt::stats().poll();
    }
    if (rows != 100 * static_cast<size_t>(state.iterations())) state.SkipWithError("the board did not come");
    service.calls.clear();
}
BENCHMARK(BM_AnswerTop100);

}  // namespace
