// The statistics service's hot parts: writing a top-100 answer, tickets, reading a request body,
// and the SQLite storage's board, rank and update on a database of STATS_BENCH_PLAYERS players
// (default 100,000; made once in /tmp and kept for later runs, since seeding a million takes a while).
// Each storage benchmark also reports p50_us and p99_us of its iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>

#include <nlohmann/json.hpp>

#include "stats/api/request_body.h"
#include "stats/api/service.h"
#include "stats/security/secrets.h"
#include "stats/storage/storage.h"

namespace {

using namespace stats;

// Entries come out in rank order with falling values: i = 0 gives rank 1 and value 1000, i = 99
// gives rank 100 and value 901. Every third entry, 34 of the 100, is in São Paulo, so the JSON
// writers also meet text outside ASCII.
std::vector<BoardEntry> sample_board() {
    std::vector<BoardEntry> entries;
    for (int i = 0; i < 100; ++i) {
        BoardEntry entry;
        entry.player_id = 0x1234567890abcdefLL + i;
        entry.value = 1000 - i;
        entry.rank = i + 1;
        entry.has_location = true;
        entry.location = {i % 3 ? "Berlin" : "São Paulo", i % 3 ? "DE" : "BR"};
        entries.push_back(entry);
    }
    return entries;
}

// The entries are built once before the loop, so an iteration is only the writing of the answer.
void BM_BoardJsonTop100(benchmark::State& state) {
    const auto entries = sample_board();
    for (auto _ : state) benchmark::DoNotOptimize(board_json(entries, true));
}
BENCHMARK(BM_BoardJsonTop100);

// The same answer built as an nlohmann-json document first, for comparison.
void BM_BoardJsonTop100Nlohmann(benchmark::State& state) {
    const auto entries = sample_board();
    // Building the document, dumping it and freeing it all fall inside the iteration.
    for (auto _ : state) {
        nlohmann::json answer = {{"entries", nlohmann::json::array()}};
        for (const BoardEntry& e : entries) {
            answer["entries"].push_back({{"rank", e.rank},
                                         {"player_id", format_player_id(e.player_id)},
                                         {"value", e.value},
                                         {"profile",
                                          {{"player_id", format_player_id(e.player_id)},
                                           {"locations", {{{"city", e.location.city}, {"country", e.location.country}}}}}}});
        }
        benchmark::DoNotOptimize(answer.dump());
    }
}
BENCHMARK(BM_BoardJsonTop100Nlohmann);

// Each iteration draws a new ticket, so the result is the cost of making one plus the cost of
// hashing it.
void BM_NewTicketAndHash(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ticket_hash(new_ticket()));
}
BENCHMARK(BM_NewTicketAndHash);

void BM_ReadUpdateBody(benchmark::State& state) {
    const std::string body = R"({"statistics":[{"name":"level","value":5},{"name":"headbangs","value":250}]})";
    for (auto _ : state) {
        const RequestBody parsed(body);
        // `list` refers into `parsed`, which therefore has to live until the value is read. The
        // value read is the second one, 250, checked against the int32 range.
        const auto& list = parsed.array("statistics");
        benchmark::DoNotOptimize(RequestBody::integer_of(list[1]["value"], "value", INT32_MIN, INT32_MAX));
    }
}
BENCHMARK(BM_ReadUpdateBody);

// [SECTION] storage on SQLite

struct Seeded {
    std::unique_ptr<Storage> storage;
    // Element i is the id of the account whose custom id is "bench-" followed by i.
    std::vector<int64_t> players;
};

// atoi gives 0 for text that doesn't start with a number, so "abc", "0" and "-5" all fall back to
// 100,000, while "250k" is read as 250.
int player_count() {
    const char* text = std::getenv("STATS_BENCH_PLAYERS");
    const int count = text ? std::atoi(text) : 100'000;
    return count > 0 ? count : 100'000;
}

// Submits every write at once and waits for them: the writer commits them in large groups.
template <class Submit>
void all_written(int count, Submit submit) {
    // Sized once and never grown, because the callbacks refer to its elements by index. Each
    // callback must run exactly once: a second set_value would throw, and a missing one would
    // leave the loop below waiting forever.
    std::vector<std::promise<void>> done(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) submit(i, [&done, i] { done[static_cast<size_t>(i)].set_value(); });
    for (auto& d : done) d.get_future().get();
}

// The first call opens and fills the database, and later calls return the same object, so all
// storage benchmarks share it. They call this before their loops, which keeps the seeding out of
// the measured time. The player count is part of the file name, so each size has its own database.
Seeded& seeded() {
    static Seeded seeded = [] {
        const int count = player_count();
        const auto file = std::filesystem::temp_directory_path() / ("riffball-bench-stats-" + std::to_string(count) + ".db");
        // Has to be asked before the storage is opened, since opening may create the file.
        const bool fresh = !std::filesystem::exists(file);
        Seeded s{Storage::open(file.string(), 8), {}};
        s.players.resize(static_cast<size_t>(count));
        // The logins run even on a kept file, because the player ids are known only from their
        // outcomes.
        all_written(count, [&](int i, auto done) {
            s.storage->login({.title = "RFBL", .custom_id = "bench-" + std::to_string(i), .create_account = true,
                              .ticket_hash = ticket_hash(new_ticket()), .expires_at_ms = 1,
                              .location = Location{"Berlin", "DE"}, .now_ms = 0},
                             [&s, i, done](const LoginOutcome& outcome, std::exception_ptr) {
                                 // Every callback writes its own element of a vector already at
                                 // full size, and stores the id before done(), so all ids are in
                                 // place once all_written returns.
                                 s.players[static_cast<size_t>(i)] = outcome.player_id;
                                 done();
                             });
        });
        if (fresh) {
            // The fixed seed repeats the same draws for every new file. They are made in the
            // submitting loop, not in the callbacks, so the generator needs no lock.
            std::mt19937_64 random(1);
            all_written(count, [&](int i, auto done) {
                // Mean 8, cut to a whole number and capped at 200. About 12% of the players draw
                // level 0, so the level board has long runs of ties; headbangs, with mean 400,
                // spread much wider.
                const auto level = std::min(200, static_cast<int32_t>(std::exponential_distribution<double>(1.0 / 8)(random)));
                const auto headbangs = static_cast<int32_t>(std::exponential_distribution<double>(1.0 / 400)(random));
                s.storage->update_statistics("RFBL", s.players[static_cast<size_t>(i)],
                                             {{"level", level}, {"headbangs", headbangs}}, 0,
                                             [done](auto, std::exception_ptr) { done(); });
            });
        }
        return s;
    }();
    return seeded;
}

// Times each iteration for the percentiles.
template <class Body>
void timed(benchmark::State& state, Body body) {
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        // The end time is read before push_back runs, so growth of the vector stays out of the
        // samples, though the benchmark's own time includes it.
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    // With 1,000 samples this is index 990 of the sorted times; with 10 it is index 9, the slowest
    // one.
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["players"] = static_cast<double>(seeded().players.size());
}

void BM_SqliteTop100(benchmark::State& state) {
    Storage& storage = *seeded().storage;
    int k = 0;
    // k is 1 on the first iteration, so the boards alternate starting with level, and the
    // percentiles cover both mixed together.
    timed(state, [&] { benchmark::DoNotOptimize(storage.board("RFBL", ++k % 2 ? "level" : "headbangs", 0, 100)); });
}
BENCHMARK(BM_SqliteTop100)->Unit(benchmark::kMicrosecond);

void BM_SqliteRankAroundPlayer(benchmark::State& state) {
    Seeded& s = seeded();
    std::mt19937_64 random(2);
    const char* statistic = state.range(0) == 0 ? "level" : "headbangs";
    timed(state, [&] {
        // Players are picked evenly from the whole database, so the ranks looked up range over the
        // whole board.
        const int64_t player = s.players[random() % s.players.size()];
        benchmark::DoNotOptimize(s.storage->board_around("RFBL", statistic, player, 1));
    });
}
BENCHMARK(BM_SqliteRankAroundPlayer)->Arg(0)->Arg(1)->ArgName("headbangs")->Unit(benchmark::kMicrosecond);

// One update at a time: each waits for its own durable commit.
void BM_SqliteUpdateAlone(benchmark::State& state) {
    Seeded& s = seeded();
    std::mt19937_64 random(3);
    timed(state, [&] {
        std::promise<void> done;
        s.storage->update_statistics("RFBL", s.players[random() % s.players.size()],
                                     {{"headbangs", static_cast<int32_t>(random() % 5000)}}, 0,
                                     [&](auto, std::exception_ptr) { done.set_value(); });
        // Besides timing the commit, this wait keeps `done` alive until the callback, which holds
        // a reference to it, has run.
        done.get_future().get();
    });
}
BENCHMARK(BM_SqliteUpdateAlone)->Unit(benchmark::kMicrosecond);

// 64 updates in flight at once, as from 64 busy connections: they share commits.
void BM_SqliteUpdatesTogether(benchmark::State& state) {
    Seeded& s = seeded();
    std::mt19937_64 random(4);
    for (auto _ : state) {
        all_written(64, [&](int, auto done) {
            s.storage->update_statistics("RFBL", s.players[random() % s.players.size()],
                                         {{"headbangs", static_cast<int32_t>(random() % 5000)}}, 0,
                                         [done](auto, std::exception_ptr) { done(); });
        });
    }
    // The time shown is for a batch of 64, while the item rate counts single updates: 10
    // iterations are 640 items.
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_SqliteUpdatesTogether)->Unit(benchmark::kMillisecond);

}  // namespace
