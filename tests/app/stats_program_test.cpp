// The program and its statistics service: with no address the game runs its own in its process on
// the data folder's stats.db, so a fresh install's boards hold the local player; --stats-url sends
// to another service instead; --offline sends nothing; a reinstall gets its level back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "local_stats_service.h"
#include "runtime/storage/key_value_store.h"
#include "tests/app/run_game.h"
#include "tests/stats/http_client.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using app_test::run_game;
using app_test::RunResult;
using nlohmann::json;

// The services started here must know the title that held() and the seeding request log in with,
// so the strings have to stay the same.
stats::ServiceSettings titled_rfbl() {
    stats::ServiceSettings settings;
    settings.titles = {"RFBL"};
    return settings;
}

// The value of `statistic` the service holds for `custom_id`; -1 when none (or no such player).
int32_t held(LocalStatsService& service, const std::string& custom_id, const std::string& statistic) {
    stats_test::HttpClient client(service.port());
    // create_account is false so that asking about a player does not create one; an unknown player
    // then ends in -1.
    const auto login =
        client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", custom_id}, {"create_account", false}});
    if (login.status != 200) return -1;
    const auto read = client.post("/v1/statistics/get", json{{"names", {statistic}}},
                                  login.json["session_ticket"].get<std::string>());
    // One name was asked for, so the first entry is the answer. An empty list means that the
    // player exists but has no such statistic.
    if (read.status != 200 || read.json["statistics"].empty()) return -1;
    return read.json["statistics"][0]["value"].get<int32_t>();
}

class StatsProgramTest : public testing::Test {
protected:
    fs::path data_dir() const { return temp.path() / "data"; }
    // Returns only once the game has ended, so callers can open its stats.db and save file without
    // sharing them with a running program.
    RunResult run_home(std::vector<std::string> extra) {
        std::vector<std::string> args{"--headless", "--seconds", "4", "--data-dir", data_dir().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_game(args, temp.path());
    }
    test::TempDir temp;
};

TEST_F(StatsProgramTest, AFreshInstallRunsItsOwnServiceWhoseBoardsHoldThePlayer) {
    const RunResult r = run_home({"--device-id", "fresh-install"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(LocalStatsService::db_file(data_dir())));
    std::string error;
    // Opens the database the game left behind with a second service, now that the first has gone
    // with its process.
    auto service = LocalStatsService::start(LocalStatsService::db_file(data_dir()), titled_rfbl(), error);
    ASSERT_TRUE(service) << error;
    // 0 and not -1: the player was registered and the statistic was sent, even though nothing has
    // been played.
    EXPECT_EQ(held(*service, "fresh-install", "level"), 0);
    EXPECT_EQ(held(*service, "fresh-install", "headbangs"), 0);
}

TEST_F(StatsProgramTest, AnAddressSendsThereAndAReinstallGetsItsLevelBack) {
    test::TempDir hosted;
    std::string error;
    // Keeps its database in a separate folder, so a stats.db in the data folder could only come
    // from the game itself.
    auto service = LocalStatsService::start(hosted.path() / "stats.db", titled_rfbl(), error);
    ASSERT_TRUE(service) << error;
    {
        // Plays the part of the earlier install: it creates the account and stores its values
        // before the game runs. The game's data folder knows nothing of them.
        stats_test::HttpClient client(service->port());
        const auto login =
            client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", "reinstalled"}, {"create_account", true}});
        ASSERT_EQ(login.status, 200u);
        // Values other than the 0 that a fresh install reports, so finding them in the save shows
        // that they came from the service.
        const auto update = client.post("/v1/statistics/update",
                                        json{{"statistics", {{{"name", "level"}, {"value", 7}}, {{"name", "headbangs"}, {"value", 250}}}}},
                                        login.json["session_ticket"].get<std::string>());
        ASSERT_EQ(update.status, 200u);
    }
    const RunResult r = run_home({"--stats-url", service->url(), "--device-id", "reinstalled"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(LocalStatsService::db_file(data_dir()))) << "no service of its own";
    // Reads the save file itself, so the values must have been stored on disk and not just
    // received.
    const auto saved = rt::open_sqlite_store(data_dir() / rt::save_file_name);
    EXPECT_EQ(saved->get("level"), 7);
    EXPECT_EQ(saved->get("headbangs"), 250);
}

TEST_F(StatsProgramTest, OfflineSendsNothingAndStartsNoService) {
    const RunResult r = run_home({"--offline", "--device-id", "offline-player"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The missing database shows that no service of its own was started, and the check below that
    // none was mentioned on stderr.
    EXPECT_FALSE(fs::exists(LocalStatsService::db_file(data_dir())));
    EXPECT_EQ(r.err.find("statistics service"), std::string::npos) << r.err;
}

TEST_F(StatsProgramTest, AServiceThatCannotStartLeavesTheGamePlaying) {
    // SQLite cannot open a folder as a database, so the service fails to start. The call also
    // creates the data folder above it, which the game can still use.
    fs::create_directories(LocalStatsService::db_file(data_dir()));  // a folder where its file should be
    const RunResult r = run_home({"--device-id", "someone"});
    // The failure is reported on stderr, but the run still completes with status 0.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("the game's own statistics service cannot start"), std::string::npos) << r.err;
}

}  // namespace
