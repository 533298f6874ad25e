// The storage under the service on both backends: ranks stay exact while many threads change
// values at once, the rank counts agree with a count over the board, and address ranges are
// replaced all or nothing.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <random>
#include <thread>

#include "stats/security/secrets.h"
#include "tests/stats/stats_fixture.h"

namespace stats_test {
namespace {

using stats::Storage;

// Each test body runs against both backends, with the database and storage that SetUp makes for
// it. The two helpers turn the storage's callback interface into blocking calls: the callback
// fulfils a promise and get() waits for it, rethrowing a reported error in the calling thread.
// They keep no state of their own in the fixture, so the worker threads below can call them side
// by side.
class StorageTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, and gtest then leaves out the test body, so no test
        // sees the null database_ and storage_.
        if (GetParam() == Backend::postgres && !postgres_server()) GTEST_SKIP() << no_postgres_message;
        database_ = std::make_unique<TestDatabase>(GetParam());
        storage_ = Storage::open(database_->address(), 8);
    }

    int64_t create_player(const std::string& custom_id) {
        stats::LoginRequest request{.title = "RFBL", .custom_id = custom_id, .create_account = true,
                                    .ticket_hash = stats::ticket_hash(stats::new_ticket()), .expires_at_ms = 1,
                                    .location = std::nullopt, .now_ms = 0};
        std::promise<int64_t> id;
        // The callback refers to the local promise, so this function must not return before the
        // callback has run; the get() below holds it until then.
        storage_->login(request, [&](const stats::LoginOutcome& outcome, std::exception_ptr error) {
            if (error) id.set_exception(error);
            else id.set_value(outcome.player_id);
        });
        return id.get_future().get();
    }

    // Returns only after the update's callback has reported, so a caller may note the value as
    // stored and one thread's updates to a player stay in order.
    void set(int64_t player, const std::string& name, int32_t value) {
        std::promise<void> done;
        storage_->update_statistics("RFBL", player, {{name, value}}, 0, [&](auto, std::exception_ptr error) {
            if (error) done.set_exception(error);
            else done.set_value();
        });
        done.get_future().get();
    }

    // Declared before storage_, so it is destroyed after it: the storage goes first, while its
    // database still exists.
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Storage> storage_;
};

// The expected ranks come from what the threads wrote, not from the storage. That works because no
// two threads write the same player, so each player's last value is known whatever order the
// threads ran in.
TEST_P(StorageTest, RanksStayExactUnderConcurrentUpdates) {
    constexpr int players = 64, threads = 8, rounds = 60;
    std::vector<int64_t> ids;
    for (int i = 0; i < players; ++i) ids.push_back(create_player("player-" + std::to_string(i)));

    // Each thread moves its own players between a few shared values (and across blocks of 256),
    // so the count rows of a value are changed by many writers at once.
    std::vector<std::thread> workers;
    // One map per thread, sized before any thread starts, so each thread writes its own element
    // and no lock is needed.
    std::vector<std::map<int64_t, int32_t>> finals(threads);
    for (int t = 0; t < threads; ++t) {
        // t is captured by value since the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            const int32_t choices[] = {0, 1, 2, 3, 255, 256, 257, 1000, -5};
            for (int r = 0; r < rounds; ++r) {
                // The stride of 8 gives each thread 64 / 8 = 8 players of its own: thread 3 picks
                // among 3, 11, 19 and so on up to 59.
                const int64_t player = ids[static_cast<size_t>(t + threads * static_cast<int>(random() % (players / threads)))];
                const int32_t value = choices[random() % std::size(choices)];
                set(player, "headbangs", value);
                // Noted after set() has returned, and overwritten by later rounds, so it ends as
                // the last value stored for that player.
                finals[static_cast<size_t>(t)][player] = value;
            }
        });
    }
    for (auto& worker : workers) worker.join();

    // insert() would keep the first of two equal keys, but the threads' players are disjoint, so
    // none meet. A player that no round picked is missing here and has no value on the board
    // either, hence the comparison with this map's size instead of 64. The 100 rows asked for
    // leave room for all 64 players.
    std::map<int64_t, int32_t> value_of;
    for (const auto& part : finals) value_of.insert(part.begin(), part.end());
    const auto board = storage_->board("RFBL", "headbangs", 0, 100);
    ASSERT_EQ(board.size(), value_of.size());
    for (const auto& [player, value] : value_of) {
        int64_t above = 0;
        // A rank is one more than the number of players with a strictly higher value, so equal
        // values share a rank: 1000, 257, 257, 3 rank 1, 2, 2, 4.
        for (const auto& [other, other_value] : value_of) above += other_value > value;
        // Asking for a single row around the player gives just the player's own row.
        const auto own = storage_->board_around("RFBL", "headbangs", player, 1);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].value, value);
        EXPECT_EQ(own[0].rank, above + 1) << "player " << player << " at " << value;
    }
    // Equal neighbours pass, so the order among tied players is left open.
    for (size_t k = 1; k < board.size(); ++k) EXPECT_GE(board[k - 1].value, board[k].value);
}

// Two Storage objects on one database stand for two server processes. As in the test above, each
// thread owns its players, here 32 / 8 = 4, so the last values are known without asking either
// server.
TEST_P(StorageTest, ServersSharingOneDatabaseKeepRanksExactAndSeeEachOthersChanges) {
    if (GetParam() == Backend::sqlite) GTEST_SKIP() << "one server process serves a SQLite file";
    const auto other = Storage::open(database_->address(), 8);
    constexpr int players = 32, threads = 8, rounds = 40;
    std::vector<int64_t> ids;
    for (int i = 0; i < players; ++i) ids.push_back(create_player("shared-" + std::to_string(i)));

    // Half the threads write through each server, moving their own players between shared values,
    // so the two servers' batches take the same count rows at once.
    std::vector<std::thread> workers;
    std::vector<std::map<int64_t, int32_t>> finals(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Even threads write through one server and odd ones through the other, four each.
            Storage& through = t % 2 == 0 ? *storage_ : *other;
            std::mt19937 random(static_cast<unsigned>(t) + 100);
            const int32_t choices[] = {0, 1, 2, 255, 256, 600, 7};
            for (int r = 0; r < rounds; ++r) {
                const int64_t player = ids[static_cast<size_t>(t + threads * static_cast<int>(random() % (players / threads)))];
                const int32_t value = choices[random() % std::size(choices)];
                std::promise<void> done;
                through.update_statistics("RFBL", player, {{"headbangs", value}}, 0, [&](auto, std::exception_ptr error) {
                    if (error) done.set_exception(error);
                    else done.set_value();
                });
                done.get_future().get();
                finals[static_cast<size_t>(t)][player] = value;
            }
        });
    }
    for (auto& worker : workers) worker.join();

    std::map<int64_t, int32_t> value_of;
    for (const auto& part : finals) value_of.insert(part.begin(), part.end());
    for (const auto& [player, value] : value_of) {
        int64_t above = 0;
        for (const auto& [another, other_value] : value_of) above += other_value > value;
        // Both servers are asked about every player, so each must also give exact ranks for values
        // that the other one wrote.
        for (Storage* server : {storage_.get(), other.get()}) {
            const auto own = server->board_around("RFBL", "headbangs", player, 1);
            ASSERT_EQ(own.size(), 1u);
            EXPECT_EQ(own[0].value, value);
            EXPECT_EQ(own[0].rank, above + 1) << "player " << player << " at " << value;
        }
    }

    // A change shows at once on the board of the server that made it, and on the other's once
    // what that one keeps in memory has lived its time.
    ASSERT_FALSE(other->board("RFBL", "headbangs", 0, 10).empty());
    set(ids[0], "headbangs", 90000);
    // The read of the other server's board just above comes before the change on purpose: it gives
    // that server an older top to keep in memory, without which the wait below would prove little.
    // 90000 is above the highest choice of 600, so ids[0] has to come first.
    EXPECT_EQ(storage_->board("RFBL", "headbangs", 0, 1)[0].player_id, ids[0]);
    // The older top may have been kept only moments ago, so the whole lifetime has to pass, with
    // 50 ms to spare.
    std::this_thread::sleep_for(Storage::shared_top_lifetime + std::chrono::milliseconds(50));
    const auto seen = other->board("RFBL", "headbangs", 0, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].player_id, ids[0]);
    EXPECT_EQ(seen[0].value, 90000);
}

// Where the tests above crowd players onto a few values, this one spreads them out, so a rank has
// to add up counts from many separate values. The fixed seed gives the same values on each run.
TEST_P(StorageTest, RanksAcrossManyDistinctValues) {
    // Values spread over many blocks, and the players above each value counted over the board.
    std::mt19937 random(7);
    std::vector<std::pair<int64_t, int32_t>> players;
    for (int i = 0; i < 150; ++i) {
        // The cast to a signed type comes before the subtraction, so values run from -2000 to
        // 17999 and negative ones are covered too.
        const auto value = static_cast<int32_t>(random() % 20000) - 2000;
        players.emplace_back(create_player("valued-" + std::to_string(i)), value);
        set(players.back().first, "level", value);
    }
    // Every seventh player is enough of a sample: 0, 7, 14 up to 147, which makes 22 ranks checked
    // against a plain count.
    for (size_t i = 0; i < players.size(); i += 7) {
        int64_t above = 0;
        for (const auto& other : players) above += other.second > players[i].second;
        EXPECT_EQ(storage_->board_around("RFBL", "level", players[i].first, 1)[0].rank, above + 1);
    }
    // A page from the middle must carry ranks counted from the top of the board. Its first row has
    // 37 rows above it, but its rank is 38 only if none of them ties with it, so the expected rank
    // is counted from the row's value.
    const auto page = storage_->board("RFBL", "level", 37, 20);
    ASSERT_EQ(page.size(), 20u);
    int64_t above_first = 0;
    for (const auto& other : players) above_first += other.second > page[0].value;
    EXPECT_EQ(page[0].rank, above_first + 1);
}

TEST_P(StorageTest, AddressRangesAreReplacedWhole) {
    using stats::parse_address;
    const std::vector<stats::LocationRange> first = {
        {*parse_address("10.0.0.0"), *parse_address("10.0.0.255"), "Berlin", "DE"},
        {*parse_address("::1:0"), *parse_address("::1:ff"), "Lyon", "FR"},
    };
    storage_->replace_locations(first);
    EXPECT_EQ(storage_->location_count(), 2);
    EXPECT_EQ(storage_->find_location(*parse_address("10.0.0.7")), (stats::Location{"Berlin", "DE"}));
    EXPECT_EQ(storage_->find_location(*parse_address("10.0.0.255")), (stats::Location{"Berlin", "DE"}));
    EXPECT_EQ(storage_->find_location(*parse_address("10.0.1.0")), std::nullopt);
    EXPECT_EQ(storage_->find_location(*parse_address("9.255.255.255")), std::nullopt);
    EXPECT_EQ(storage_->find_location(*parse_address("::1:80")), (stats::Location{"Lyon", "FR"}));

    // A batch that fails half way (the same first address twice) leaves the old table.
    const std::vector<stats::LocationRange> clash = {
        {*parse_address("11.0.0.0"), *parse_address("11.0.0.1"), "A", "AT"},
        {*parse_address("11.0.0.0"), *parse_address("11.0.0.9"), "B", "BE"},
    };
    // The first range of the batch is valid by itself, so a replacement done row by row without a
    // transaction would have emptied the table or left one row. The count of 2 and the Berlin
    // lookup show that neither happened.
    EXPECT_THROW(storage_->replace_locations(clash), stats::SqlError);
    EXPECT_EQ(storage_->location_count(), 2);
    EXPECT_EQ(storage_->find_location(*parse_address("10.0.0.7")), (stats::Location{"Berlin", "DE"}));
}

// Two sessions expire on either side of the cutoff: at 2000 the one that ends at 1000 must go and
// the one that ends at 5000 must stay.
TEST_P(StorageTest, ExpiredSessionsAreDeleted) {
    const std::string kept = stats::ticket_hash("kept"), gone = stats::ticket_hash("gone");
    for (const auto& [hash, expires] : {std::pair{kept, int64_t{5000}}, std::pair{gone, int64_t{1000}}}) {
        std::promise<void> done;
        // The hash doubles as the custom id, so each login makes a player of its own and the two
        // sessions do not share one.
        storage_->login({.title = "RFBL", .custom_id = hash, .create_account = true, .ticket_hash = hash,
                         .expires_at_ms = expires, .location = std::nullopt, .now_ms = 0},
                        [&](const auto&, std::exception_ptr) { done.set_value(); });
        done.get_future().get();
    }
    std::promise<int64_t> deleted;
    storage_->delete_expired_sessions(2000, [&](int64_t count, std::exception_ptr) { deleted.set_value(count); });
    EXPECT_EQ(deleted.get_future().get(), 1);
    EXPECT_TRUE(storage_->find_session(kept));
    EXPECT_FALSE(storage_->find_session(gone));
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, testing::Values(Backend::sqlite, Backend::postgres), backend_name);

}  // namespace
}  // namespace stats_test
