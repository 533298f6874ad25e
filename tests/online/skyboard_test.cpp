// The statistics link and the boards on small fixture scenes, against the real service over HTTP:
// the first run, a reinstall restored, a won level sent, equal values, a level won without a
// session, boards of 100, 3 and 0 entries, entries without locations, the player's own city and
// country, and every fault the service can show: the game plays on, local values are never
// lowered, and the next comparison tries again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "game/core/score_mgr.h"
#include "game/stage/score_level_value.h"
#include "runtime/object/world.h"
#include "runtime/storage/key_value_store.h"
#include "tests/online/online_fixture.h"

namespace online_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// What a fixture scene holds besides its labels.
enum Parts : unsigned {
    // The values are bits to be joined with `|`; this one is the absence of all others, so it can
    // be passed but not tested for with `&`.
    link_only = 0,
    level_display = 1,  // a Score_Level_Value with its own label
    own_boards = 2,     // Skyboard_CityCountry and Skyboard_LeaderboardAroundPlayer
    no_link = 4,        // no SkyboardLogin on an object tagged "skyboard"
};

// The id is also the name, so one string serves both the behaviours' references in the scene and
// label_text, which goes by object name. The default text is the mark of a label nobody has
// written to.
json label_object(const std::string& id, const std::string& text = "scene text") {
    return {{"id", id}, {"name", id}, {"components", {{{"type", "TextLabel"}, {"text", text}}}}};
}

// Builds the scene from `parts`. All thirteen labels are there whatever the parts, so a test can
// also check that a label kept "scene text" when its board failed or was never asked for.
json fixture_scene(unsigned parts) {
    json objects = json::array();
    for (const char* id : {"level_ui", "hb_city", "hb_country", "hb_score", "win_city", "win_country", "win_score",
                           "level_display_label", "cc_city", "cc_country", "ap_city", "ap_country", "ap_score"})
        objects.push_back(label_object(id));
    // This bit works the other way round from its neighbours: setting it takes an object out.
    // `own_boards | no_link` gives the two board objects and no SkyboardLogin.
    if (!(parts & no_link)) {
        const json link = {{"type", "SkyboardLogin"},    {"level_value_ui", "level_ui"}, {"hb_city", "hb_city"},
                           {"hb_country", "hb_country"}, {"hb_score", "hb_score"},       {"win_city", "win_city"},
                           {"win_country", "win_country"}, {"win_score", "win_score"}};
        objects.push_back({{"id", "link"}, {"tag", "skyboard"}, {"behaviours", {link}}});
    }
    if (parts & level_display)
        objects.push_back({{"id", "level_display"},
                           {"behaviours", {{{"type", "Score_Level_Value"}, {"level_value_text_label", "level_display_label"}}}}});
    if (parts & own_boards) {
        objects.push_back({{"id", "city_country"},
                           {"behaviours",
                            {{{"type", "Skyboard_CityCountry"}, {"win_city", "cc_city"}, {"win_country", "cc_country"}},
                             {{"type", "Leaderboard_Get_City_Country"}}}}});
        objects.push_back({{"id", "around"},
                           {"behaviours",
                            {{{"type", "Skyboard_LeaderboardAroundPlayer"},
                              {"win_city", "ap_city"},
                              {"win_country", "ap_country"},
                              {"win_score", "ap_score"}}}}});
    }
    return {{"objects", objects}};
}

// Counts the calls of every key, so a test can tell a value was written again.
class CountingStore final : public rt::KeyValueStore {
public:
    // Keeps a reference to the caller's map, because the store itself is handed over to an engine.
    // The map has to outlive that engine.
    explicit CountingStore(std::map<std::string, int>& sets) : sets_(sets) {}
    // Counts each call, also when the value stays the same; a repeated write would not show in the
    // stored values.
    void set(std::string_view key, int32_t value) override {
        values_[std::string(key)] = value;
        ++sets_[std::string(key)];
    }
    // A missing key reads as 0, just like a stored 0; `has` tells the two apart.
    int32_t get(std::string_view key) const override {
        const auto it = values_.find(std::string(key));
        return it == values_.end() ? 0 : it->second;
    }
    bool has(std::string_view key) const override { return values_.count(std::string(key)) > 0; }
    void save() override {}

private:
    std::map<std::string, int32_t> values_;
    std::map<std::string, int>& sets_;
};

class SkyboardTest : public testing::Test {
protected:
    // The game state is static and outlives a test, so it is cleared both here and in the
    // destructor. Without that, a level won in one test would be the starting level of the next
    // one in the same process.
    SkyboardTest() {
        Score_Mgr::level = 0;
        Score_Mgr::headbangs = 0;
    }
    ~SkyboardTest() override {
        Score_Mgr::level = 0;
        Score_Mgr::headbangs = 0;
    }

    // Starts the fixture scene with the client pointed at `url` and the store holding `saved`.
    void start(const std::string& url, unsigned parts, std::map<std::string, int32_t> saved = {}) {
        // The scene, the address and the saved values all have to be in place before `game.start`,
        // which starts the engine with them.
        game.content().scene(0, "fixture", fixture_scene(parts));
        // The 600 ms decide which delays count as failures: delays of 200 and 300 ms are merely
        // slow answers, one of 1500 ms is a timeout.
        game.point_at(url, 600ms);
        game.saved_at_start = std::move(saved);
        // A fatal assertion returns from this helper without a value, so the helper has to stay
        // `void`.
        ASSERT_TRUE(game.start(0));
    }
    // Gives -1 for a key that was never written, so that an expected 0 proves a write.
    int32_t saved(const char* key) { return rt::store().has(key) ? rt::store().get(key) : -1; }
    void win_a_level() {
        // Needs `level_display` among the scene's parts; without a Score_Level_Value there is
        // nothing to raise the level, and the assertion fails.
        Score_Level_Value* display = rt::find_first<Score_Level_Value>();
        ASSERT_NE(display, nullptr);
        display->level_increase();
    }

    // Declared before `log`, so the capture is gone before the game is taken down.
    OnlineGame game;
    rt::LogCapture log;
};

// --- The edge cases -----------------------------------------------------------------------------

TEST_F(SkyboardTest, FirstRunCreatesBothStatisticsAtZeroAndKeepsTheLevelAtZero) {
    StatsServer server;
    start(server.url(), link_only);
    ASSERT_TRUE(game.settle());
    // Logged in only after the game has settled. Logging in may create a player but the test sets
    // no statistics, so what is found below was put there by the game.
    Player device(server, "test-device");
    // Presence is asserted apart from the value, since a statistic created at zero is what matters
    // here and not merely the lack of a greater one.
    ASSERT_TRUE(device.get("level").has_value());
    EXPECT_EQ(device.value("level"), 0);
    ASSERT_TRUE(device.get("headbangs").has_value());
    EXPECT_EQ(device.value("headbangs"), 0);
    EXPECT_EQ(Score_Mgr::level, 0);
    EXPECT_EQ(saved("level"), 0);
    EXPECT_EQ(log.count(rt::LogLevel::error), 0);
}

TEST_F(SkyboardTest, AReinstallGetsLevelAndHeadbangsBackWithoutSendingAnything) {
    StatsServer server;
    Player device(server, "test-device");
    device.set("level", 7);
    device.set("headbangs", 250);
    // Taken after the test's own two writes, so whatever these add to the count is not mistaken
    // for an update from the game.
    const int updates_before = server.requests("/v1/statistics/update");
    start(server.url(), link_only);
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(Score_Mgr::level, 7);
    EXPECT_EQ(saved("level"), 7);
    EXPECT_EQ(label_text("level_ui"), "7");
    EXPECT_EQ(Score_Mgr::headbangs, 250);
    EXPECT_EQ(saved("headbangs"), 250);
    EXPECT_EQ(server.requests("/v1/statistics/update"), updates_before) << "no update is sent";
    // This is still the version of the test's single write of 7, which backs up the count of
    // requests above.
    EXPECT_EQ(device.get("level")->version, 1);
}

TEST_F(SkyboardTest, AWonLevelRaisingFourToFiveSendsFive) {
    StatsServer server;
    Player device(server, "test-device");
    device.set("level", 4);
    // The store and the service both start at 4, so the first comparison has nothing to raise on
    // either side, and the 5 read at the end can only stem from the win.
    start(server.url(), level_display, {{"level", 4}});
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(device.value("level"), 4);
    win_a_level();
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(Score_Mgr::level, 5);
    EXPECT_EQ(saved("level"), 5);
    EXPECT_EQ(device.value("level"), 5);
}

TEST_F(SkyboardTest, EqualValuesSendNothingAndSaveTheSameLevelAgain) {
    StatsServer server;
    Player device(server, "test-device");
    device.set("level", 3);
    device.set("headbangs", 30);
    const int updates_before = server.requests("/v1/statistics/update");
    std::map<std::string, int> sets;
    auto store = std::make_unique<CountingStore>(sets);
    store->set("level", 3);
    store->set("headbangs", 30);
    // Forgets the two seeding writes above; from here on the counts hold just what the engine
    // writes.
    sets.clear();
    game.content().scene(0, "fixture", fixture_scene(level_display));
    // Has to come before `config.stats` is copied from `game.stats` below, or the engine would
    // start without the server's address.
    game.point_at(server.url());
    // The harness's store is a memory store: this test watches the writes instead.
    rt::EngineConfig config;
    config.content_dir = game.content().dir();
    config.store = std::move(store);
    config.stats = game.stats;
    // This test builds its own engine instead of calling `game.start`, so it writes the build
    // table itself before starting.
    game.content().write_build_table();
    rt::Engine engine(std::move(config));
    ASSERT_TRUE(engine.start(0));
    // Bounds the loop below. It goes on while a request is pending or the level has not been
    // written; the second condition is needed because nothing may be pending yet in the first
    // frames. Reading `sets["level"]` on a missing key inserts a 0, which counts as not written.
    const auto until = std::chrono::steady_clock::now() + 10s;
    do {
        engine.frame();
        // Leaves the service's threads time to answer instead of spinning through frames.
        std::this_thread::sleep_for(200us);
    } while ((rt::stats().requests_pending() > 0 || sets["level"] == 0) && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(server.requests("/v1/statistics/update"), updates_before);
    EXPECT_EQ(Score_Mgr::level, 3);
    // Exactly one: zero would mean that the comparison skipped equal values, two that it ran or
    // wrote twice.
    EXPECT_EQ(sets["level"], 1) << "the level is written again with the same value";
    EXPECT_EQ(sets["headbangs"], 1);
    EXPECT_EQ(rt::store().get("level"), 3);
}

TEST_F(SkyboardTest, ALevelWonWithoutASessionLogsInAndThenComparesBothAndAsksForBothBoards) {
    StatsServer server;
    // The rival exists before the service stops, so that the level board has an entry which does
    // not depend on when the device's own updates arrive.
    Player(server, "rival").set("level", 9);
    server.stop();  // the login on start finds nobody
    start(server.url(), level_display, {{"level", 4}});
    ASSERT_TRUE(game.settle());
    EXPECT_FALSE(rt::stats().is_logged_in());
    EXPECT_EQ(label_text("win_score"), "scene text");
    // Opens the same port again, so the address the client was given at the start is still good.
    server.start();
    win_a_level();
    // The level has risen already, before another frame runs and before the service has been
    // asked: the local win does not wait for the network.
    EXPECT_EQ(Score_Mgr::level, 5);
    ASSERT_TRUE(game.settle());
    EXPECT_TRUE(rt::stats().is_logged_in());
    // Checked before the two Player objects below, each of which adds a login. The login on start
    // is not in the count because it met a closed port.
    EXPECT_EQ(server.requests("/v1/login"), 2) << "the rival's, and the comparison's";
    EXPECT_EQ(Player(server, "test-device").value("level"), 5);
    EXPECT_EQ(Player(server, "test-device").value("headbangs"), 0);
    // The boards show the service as it was when they were read, beside the device's first updates.
    ASSERT_FALSE(lines_of(label_text("win_score")).empty());
    // Only the first line is fixed. Whether the device's own entry follows depends on whether its
    // update was stored before the board was read.
    EXPECT_EQ(lines_of(label_text("win_score"))[0], "9");
    // The headbang board may be empty or hold the device's zero, so the test asks only that the
    // label was written at all.
    EXPECT_NE(label_text("hb_score"), "scene text");
    EXPECT_EQ(log.count(rt::LogLevel::error), 0) << "a failed login is silent";
}

// 100 players above the device, from cities with and without a country, a country without a
// city, and no location at all.
void seed_hundred(StatsServer& server) {
    // The table is in place before the first player logs in. The three ranges cover a full
    // location, a city alone and a country alone.
    server.set_locations({{*stats::parse_address("198.18.0.0"), *stats::parse_address("198.18.0.255"), "Berlin", "DE"},
                          {*stats::parse_address("198.18.1.0"), *stats::parse_address("198.18.1.255"), "Reykjavik", ""},
                          {*stats::parse_address("198.18.2.0"), *stats::parse_address("198.18.2.255"), "", "FR"}});
    for (int i = 0; i < 100; ++i) {
        const std::string address = i % 4 == 3 ? "203.0.113.9" : "198.18." + std::to_string(i % 4) + ".1";
        Player p(server, "player-" + std::to_string(i), address);
        p.set("level", 200 - i);
        p.set("headbangs", 5000 - i);
    }
}

TEST_F(SkyboardTest, BoardsOfAHundredEntriesHoldAHundredLinesEachEndingInALineFeed) {
    StatsServer server;
    seed_hundred(server);
    start(server.url(), link_only);
    ASSERT_TRUE(game.settle());
    struct Board {
        const char *city, *country, *score;
        int32_t top;
    };
    // `top` is the value of player 0; the others follow from it by counting down.
    for (const Board& b : {Board{"win_city", "win_country", "win_score", 200},
                           Board{"hb_city", "hb_country", "hb_score", 5000}}) {
        SCOPED_TRACE(b.score);
        const std::string city = label_text(b.city), country = label_text(b.country), score = label_text(b.score);
        for (const std::string* text : {&city, &country, &score}) {
            // A hundred line feeds with one at the very end mean a hundred ended lines, even where
            // the line is empty for want of a city or country. That keeps the three labels aligned
            // line by line.
            EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 100);
            ASSERT_FALSE(text->empty());
            EXPECT_EQ(text->back(), '\n');
        }
        const auto cities = lines_of(city), countries = lines_of(country), scores = lines_of(score);
        // Guards the indexing below. The other two lists have the same length as long as the
        // counts of line feeds above hold.
        ASSERT_EQ(scores.size(), 100u);
        for (int i = 0; i < 100; ++i) {
            // For the level board i = 99 gives 200 - 99 = 101. The device, with 0, would be the
            // 101st entry and falls off the end.
            EXPECT_EQ(scores[i], std::to_string(b.top - i)) << "rank order, the device (0) left out";
            // Both tables follow the `i % 4` of seed_hundred and have to change along with it.
            static const char* const expected_city[] = {"Berlin", "Reykjavik", "", ""};
            static const char* const expected_country[] = {"DE", "", "FR", ""};
            EXPECT_EQ(cities[i], expected_city[i % 4]) << i;
            EXPECT_EQ(countries[i], expected_country[i % 4]) << i;
        }
    }
}

TEST_F(SkyboardTest, AnAnswerOfThreeGivesThreeLinesInEachLabel) {
    StatsServer server(ServerOptions::located("Berlin", "DE"));
    Player(server, "a").set("headbangs", 70);
    Player(server, "b").set("headbangs", 70);
    Player(server, "test-device").set("headbangs", 80);
    // The saved 80 equals the stored one, so no update of headbangs can shift the board while it
    // is read. The two players tied at 70 each get a line, and all share a location, so their
    // order does not show.
    start(server.url(), link_only, {{"headbangs", 80}});
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(label_text("hb_score"), "80\n70\n70\n");
    EXPECT_EQ(label_text("hb_city"), "Berlin\nBerlin\nBerlin\n");
    EXPECT_EQ(label_text("hb_country"), "DE\nDE\nDE\n");
}

TEST_F(SkyboardTest, AnAnswerOfNoEntriesEmptiesTheLabels) {
    StatsServer server;
    // The body is well-formed here; `garbage` merely replaces the answer. With no count given the
    // fault stays on, so the level board and the headbang board both meet it.
    server.fault("/v1/leaderboard", Fault::garbage(R"({"entries": []})"));
    start(server.url(), link_only);
    ASSERT_TRUE(game.settle());
    for (const char* label : {"win_city", "win_country", "win_score", "hb_city", "hb_country", "hb_score"})
        EXPECT_EQ(label_text(label), "") << label;
}

TEST_F(SkyboardTest, ThePlayersOwnBoardsShowBerlinDEAndTheLocalLevel) {
    StatsServer server(ServerOptions::located("Berlin", "DE"));
    Player(server, "test-device").set("level", 2);
    // The saved level 6 is above the service's 2, so the score label below tells which of the two
    // it shows.
    start(server.url(), level_display | own_boards, {{"level", 6}});
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(label_text("cc_city"), "Berlin\n");
    EXPECT_EQ(label_text("cc_country"), "DE\n");
    EXPECT_EQ(label_text("ap_city"), "Berlin\n");
    EXPECT_EQ(label_text("ap_country"), "DE\n");
    EXPECT_EQ(label_text("ap_score"), "6") << "the level held on the device";
    EXPECT_EQ(server.requests("/v1/login"), 1 + 3) << "each behaviour logs in by itself";
}

TEST_F(SkyboardTest, ThePlayersOwnBoardsWithoutLocationOrEntry) {
    StatsServer server;  // loopback has no location
    start(server.url(), own_boards | no_link);
    ASSERT_TRUE(game.settle());
    // An entry without a location still gives its line, an empty one. An answer without entries
    // gives no line at all, as the second half of the test shows.
    EXPECT_EQ(label_text("cc_city"), "\n");
    EXPECT_EQ(label_text("cc_country"), "\n");
    EXPECT_EQ(label_text("ap_score"), "0");

    server.fault("/v1/leaderboard/around", Fault::garbage(R"({"entries": []})"));
    std::string error;
    // Loads the same scene afresh, so its labels start from their scene text again and the
    // behaviours ask once more, now with the fault in place.
    ASSERT_TRUE(rt::scenes().load_now(0, error)) << error;
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(label_text("cc_city"), "");
    EXPECT_EQ(label_text("cc_country"), "");
    EXPECT_EQ(label_text("ap_city"), "");
}

// --- Faults --------------------------------------------------------------------------------------

TEST_F(SkyboardTest, WithTheServiceDownTheGamePlaysOnSilentlyAndKeepsItsValues) {
    start("http://127.0.0.1:" + std::to_string(closed_port()), level_display | own_boards,
          {{"level", 5}, {"headbangs", 42}});
    ASSERT_TRUE(game.settle());
    win_a_level();
    ASSERT_TRUE(game.settle());
    // Leaves another second of game time in which a late write or message would still show up in
    // the checks below.
    game.seconds(1);
    EXPECT_EQ(Score_Mgr::level, 6);
    EXPECT_EQ(saved("level"), 6);
    EXPECT_EQ(saved("headbangs"), 42);
    for (const char* label : {"level_ui", "win_score", "hb_score", "cc_city", "cc_country", "ap_city", "ap_score"})
        EXPECT_EQ(label_text(label), "scene text") << label;
    EXPECT_EQ(log.count(rt::LogLevel::error), 0) << "failed logins are silent";
}

struct ReadFault {
    const char* name;
    Fault fault;
    const char* logged;  // in the error line
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ReadFault. It
// makes messages show the case's name instead of the bytes of the struct.
void PrintTo(const ReadFault& f, std::ostream* out) { *out << f.name; }

class SkyboardReadFaults : public SkyboardTest, public testing::WithParamInterface<ReadFault> {};

TEST_P(SkyboardReadFaults, AreLoggedChangeNothingAndTheNextComparisonTriesAgain) {
    StatsServer server;
    Player device(server, "test-device");
    device.set("level", 3);
    device.set("headbangs", 400);
    server.fault("/v1/statistics/get", GetParam().fault);
    // The two statistics differ in opposite directions: the local level 5 is above the stored 3
    // and would be sent, the stored headbangs 400 are above the local 10 and would be taken over.
    // A failed read must do neither.
    start(server.url(), level_display, {{"level", 5}, {"headbangs", 10}});
    ASSERT_TRUE(game.settle());
    EXPECT_TRUE(log.contains(rt::LogLevel::error, GetParam().logged));
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "statistics service: reading statistics failed"));
    EXPECT_EQ(Score_Mgr::level, 5) << "neither changed";
    EXPECT_EQ(Score_Mgr::headbangs, 10) << "nor taken over";
    // `device.value` reads through the same path as the game and would meet the fault too.
    server.clear_faults();  // for the test's own reads
    EXPECT_EQ(device.value("level"), 3) << "nor sent";
    // The boards came all the same, with the service's values.
    EXPECT_EQ(label_text("win_score"), "3\n");

    std::this_thread::sleep_for(700ms);  // a delayed read has come and gone
    win_a_level();
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(Score_Mgr::level, 6);
    EXPECT_EQ(device.value("level"), 6);
}

// The last argument turns each row's name into the end of the test's name, so names must be unique
// and free of spaces and punctuation. The slow case depends on its 1500 ms being more than the 600
// ms given by `start`.
INSTANTIATE_TEST_SUITE_P(
    Table, SkyboardReadFaults,
    testing::Values(ReadFault{"SlowPastTheTimeout", Fault::delayed(1500), "in time"},
                    ReadFault{"Garbage", Fault::garbage("{\"statistics\": 12}"), "not the statistics service's"},
                    ReadFault{"RateLimited", Fault::error(429, "rate_limited", "too many requests", 2), "rate_limited"},
                    ReadFault{"Unavailable", Fault::error(503, "unavailable", "the database is busy", 1), "unavailable"},
                    ReadFault{"InternalError", Fault::error(500, "internal_error", "the service failed"),
                              "internal_error"}),
    [](const testing::TestParamInfo<ReadFault>& p) { return std::string(p.param.name); });

TEST_F(SkyboardTest, AFailedSendOfTheGreaterLocalLevelIsSilentAndTheNextComparisonSendsAgain) {
    StatsServer server;
    Player device(server, "test-device");
    device.set("level", 3);
    // Makes sure that headbangs exist at the service. Otherwise the game would try to create them,
    // and a failed creation is logged, which would spoil the count of zero errors below.
    device.set("headbangs", 0);
    server.fault("/v1/statistics/update", Fault::error(500, "internal_error", "the service failed"));
    start(server.url(), level_display, {{"level", 5}});
    ASSERT_TRUE(game.settle());
    EXPECT_GE(server.requests("/v1/statistics/update"), 1);
    EXPECT_EQ(device.value("level"), 3);
    EXPECT_EQ(Score_Mgr::level, 5);
    EXPECT_EQ(log.count(rt::LogLevel::error), 0) << "ignored silently";
    server.clear_faults();
    win_a_level();
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(device.value("level"), 6);
}

TEST_F(SkyboardTest, AFailedCreationOfAStatisticIsLogged) {
    StatsServer server;
    // No player has any statistics yet, so the update that fails here is the creating one, which
    // unlike a failed send of a greater value leaves an error line.
    server.fault("/v1/statistics/update", Fault::error(503, "unavailable", "the database is busy", 1));
    start(server.url(), link_only);
    ASSERT_TRUE(game.settle());
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "statistics service: updating statistics failed"));
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "the database is busy"));
}

TEST_F(SkyboardTest, AFailedBoardIsLoggedAndItsLabelsKeepTheirText) {
    StatsServer server;
    server.fault("/v1/leaderboard", Fault::error(500, "internal_error", "the service failed"));
    // Valid JSON, but an array where the other answers are objects, so both boards fail in
    // different ways: one by status, one by its content.
    server.fault("/v1/leaderboard/around", Fault::garbage("[1, 2, 3]"));
    start(server.url(), own_boards);
    ASSERT_TRUE(game.settle());
    for (const char* label : {"win_city", "win_country", "win_score", "hb_city", "hb_score", "cc_city", "ap_score"})
        EXPECT_EQ(label_text(label), "scene text") << label;
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "statistics service: reading a leaderboard failed"));
    EXPECT_TRUE(log.contains(rt::LogLevel::error,
                             "statistics service: reading the leaderboard around the player failed"));
}

TEST_F(SkyboardTest, AnExpiredSessionMidSceneLogsInAgainAtTheNextComparison) {
    StatsServer server(ServerOptions::tickets_lasting(1000));
    start(server.url(), level_display, {{"level", 1}});
    ASSERT_TRUE(game.settle());
    std::this_thread::sleep_for(1100ms);
    // No request was needed to find out: the client goes by the lifetime it was told at login. The
    // service's own clock has not been moved.
    EXPECT_FALSE(rt::stats().is_logged_in());
    // Taken after the expiry and before the win, so the difference is the login made by the next
    // comparison.
    const int logins = server.requests("/v1/login");
    win_a_level();
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(server.requests("/v1/login"), logins + 1);
    EXPECT_EQ(Player(server, "test-device").value("level"), 2);
}

// --- Sound behaviour where the plain rules would lose progress ---------------------------------------

TEST_F(SkyboardTest, SavedProgressIsNeverLoweredInASceneThatDidNotLoadIt) {
    StatsServer server;
    Player device(server, "test-device");
    // The stored 7 and 100 lie between the game state's untouched zeros and the saved 9 and 300.
    // Comparing with the game state alone would take 7 over and overwrite the saved 9.
    device.set("level", 7);
    device.set("headbangs", 100);
    // No level display and no headbang counter: nothing loads the saved values into the game state.
    start(server.url(), link_only, {{"level", 9}, {"headbangs", 300}});
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(saved("level"), 9);
    EXPECT_EQ(saved("headbangs"), 300);
    EXPECT_EQ(device.value("level"), 9);
    EXPECT_EQ(device.value("headbangs"), 300);
}

TEST_F(SkyboardTest, TheOldValueOfTheCreatingUpdateNeverOvertakesTheCurrentOne) {
    StatsServer server;
    server.stop();
    start(server.url(), level_display, {{"level", 4}});
    ASSERT_TRUE(game.settle());
    server.start();
    // The creating update (the level at start, 4) answers slowly; the current level (5) follows it.
    server.fault("/v1/statistics/update", Fault::delayed(300), 1);
    win_a_level();
    ASSERT_TRUE(game.settle());
    // Had both updates been on their way at once, the delayed 4 could have been stored after the
    // 5.
    EXPECT_EQ(Player(server, "test-device").value("level"), 5);
}

TEST_F(SkyboardTest, AnAnswerAfterItsSceneIsGoneKeepsTheSessionAndTouchesNothing) {
    StatsServer server;
    server.fault("/v1/login", Fault::delayed(200));
    // The second scene has to be registered before `start`, though it is loaded only later.
    game.content().scene(1, "empty", json{{"objects", json::array()}});
    start(server.url(), link_only);
    game.frames(2);  // started: the login is on its way
    std::string error;
    ASSERT_TRUE(rt::scenes().load_now(1, error)) << error;
    ASSERT_TRUE(game.settle());
    EXPECT_TRUE(rt::stats().is_logged_in());
    // The session belongs to the client and so survives the scene; the follow-up request belonged
    // to the link, which went with its scene.
    EXPECT_EQ(server.requests("/v1/statistics/get"), 0) << "no comparison from a link that is gone";
}

}  // namespace
}  // namespace online_test
