// What the game asks of the service, over real HTTP on loopback, on both storage backends: the
// first login, the restore after a reinstall, updates, the top boards and the board around the
// player with their locations.
#include <gtest/gtest.h>

#include "tests/stats/stats_fixture.h"

namespace stats_test {
namespace {

using nlohmann::json;

// An empty `names`, the default, asks for all the player's statistics. The status is checked with
// EXPECT because ASSERT works only in functions returning void, so a failed request is reported
// and the body is still read.
json read_stats(HttpClient& client, const std::string& ticket, json names = json::array()) {
    const Answer answer = client.post("/v1/statistics/get", json{{"names", names}}, ticket);
    EXPECT_EQ(answer.status, 200u) << answer.raw;
    return answer.json["statistics"];
}

// Hands the answer back unchecked, so a test can stop at a bad status with ASSERT or read the
// versions in the body. In the calls the outermost braces make the array and the next ones an
// object: {{{"name", "level"}, {"value", 0}}} is a list of one statistic.
Answer update(HttpClient& client, const std::string& ticket, const json& statistics) {
    return client.post("/v1/statistics/update", json{{"statistics", statistics}}, ticket);
}

// `start` counts from 0: 100 skips a hundred entries and begins with the 101st. Locations are
// requested in each call, so an entry whose location is unknown shows an empty array.
json board(HttpClient& client, const std::string& ticket, const std::string& statistic, int max_results,
           int start = 0) {
    const json body = {{"statistic", statistic}, {"start", start}, {"max_results", max_results},
                       {"profile", {{"show_locations", true}}}};
    const Answer answer = client.post("/v1/leaderboard", body, ticket);
    EXPECT_EQ(answer.status, 200u) << answer.raw;
    return answer.json["entries"];
}

// Takes no start, since the service places the window by the player the ticket belongs to. With
// `max_results` 1 the answer is that player's own entry, which the tests use to read one rank or
// location.
json around(HttpClient& client, const std::string& ticket, const std::string& statistic, int max_results) {
    const json body = {{"statistic", statistic}, {"max_results", max_results}, {"profile", {{"show_locations", true}}}};
    const Answer answer = client.post("/v1/leaderboard/around", body, ticket);
    EXPECT_EQ(answer.status, 200u) << answer.raw;
    return answer.json["entries"];
}

using Service = BothBackends;

TEST_P(Service, FirstLoginCreatesAPlayerWithoutStatistics) {
    start();
    HttpClient client(server().port());
    // Posted directly, since the fixture's login() hands back the ticket and would hide
    // newly_created and the other fields checked here.
    const Answer answer =
        client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", "device-a"}, {"create_account", true}});
    ASSERT_EQ(answer.status, 200u) << answer.raw;
    EXPECT_TRUE(answer.json["newly_created"].get<bool>());
    EXPECT_EQ(answer.json["player_id"].get<std::string>().size(), 16u);
    EXPECT_EQ(answer.json["session_ticket"].get<std::string>().size(), 43u);
    EXPECT_EQ(answer.json["ticket_expires_in"], 86400);
    const std::string ticket = answer.json["session_ticket"];

    // No "level" yet: the game then creates it with its local 0.
    EXPECT_EQ(read_stats(client, ticket, {"level"}), json::array());
    // Writing 0 stores a statistic with version 1. A stored 0 thus differs from a statistic never
    // written, which is left out of the answer as headbangs is below.
    const Answer created = update(client, ticket, {{{"name", "level"}, {"value", 0}}});
    ASSERT_EQ(created.status, 200u) << created.raw;
    // The parentheses around json{...} are needed: the preprocessor splits macro arguments at
    // commas inside braces, but not at commas inside parentheses.
    EXPECT_EQ(created.json["statistics"], (json{{{"name", "level"}, {"value", 0}, {"version", 1}}}));
    EXPECT_EQ(read_stats(client, ticket, {"level"}), (json{{{"name", "level"}, {"value", 0}, {"version", 1}}}));
    EXPECT_EQ(read_stats(client, ticket, {"headbangs"}), json::array());
}

// The player is found again by title and custom_id: both logins ask for an account to be created,
// yet the second answers newly_created false and the same player_id.
TEST_P(Service, AReinstallLogsInToTheSamePlayerAndGetsItsValuesBack) {
    start();
    HttpClient client(server().port());
    std::string first_id;
    const std::string first = login(client, "device-b", &first_id);
    ASSERT_EQ(update(client, first, {{{"name", "level"}, {"value", 7}}, {{"name", "headbangs"}, {"value", 250}}}).status,
              200u);

    // The reinstalled game has no ticket, only the device's identifier.
    const Answer again =
        client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", "device-b"}, {"create_account", true}});
    ASSERT_EQ(again.status, 200u) << again.raw;
    EXPECT_FALSE(again.json["newly_created"].get<bool>());
    EXPECT_EQ(again.json["player_id"], first_id);
    const std::string second = again.json["session_ticket"];
    EXPECT_NE(second, first);
    EXPECT_EQ(read_stats(client, second, {"level"})[0]["value"], 7);
    EXPECT_EQ(read_stats(client, second, {"headbangs"})[0]["value"], 250);
    // Both in the order asked; all of them, by name, when none is named.
    EXPECT_EQ(read_stats(client, second, {"level", "headbangs"})[0]["name"], "level");
    EXPECT_EQ(read_stats(client, second)[0]["name"], "headbangs");
    // The older ticket stays good until it expires.
    EXPECT_EQ(read_stats(client, first, {"level"})[0]["value"], 7);
}

TEST_P(Service, LoginWithoutCreatingFindsOnlyExistingPlayers) {
    start();
    HttpClient client(server().port());
    // The same body is sent before and after login() creates the account, so the change from 404
    // to 200 comes from the player's existence.
    const json unknown = {{"title", "RFBL"}, {"custom_id", "device-c"}, {"create_account", false}};
    const Answer missing = client.post("/v1/login", unknown);
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.json["code"], "account_not_found");
    std::string id;
    login(client, "device-c", &id);
    const Answer found = client.post("/v1/login", unknown);
    ASSERT_EQ(found.status, 200u);
    EXPECT_EQ(found.json["player_id"], id);
}

// The version counts changes of the value, not requests: 4 gives version 1, 5 gives 2, 5 again
// stays at 2, and the lowest 32-bit value gives 3. That last step also shows that an update may
// lower a value.
TEST_P(Service, UpdatesRaiseTheValueAndCountVersions) {
    start();
    HttpClient client(server().port());
    const std::string ticket = login(client, "device-d");
    ASSERT_EQ(update(client, ticket, {{{"name", "level"}, {"value", 4}}}).status, 200u);
    EXPECT_EQ(read_stats(client, ticket, {"level"})[0]["value"], 4);
    // A won level: 5 replaces 4.
    const Answer raised = update(client, ticket, {{{"name", "level"}, {"value", 5}}});
    ASSERT_EQ(raised.status, 200u);
    EXPECT_EQ(raised.json["statistics"][0]["version"], 2);
    // The same value again changes nothing.
    EXPECT_EQ(update(client, ticket, {{{"name", "level"}, {"value", 5}}}).json["statistics"][0]["version"], 2);
    EXPECT_EQ(read_stats(client, ticket, {"level"}), (json{{{"name", "level"}, {"value", 5}, {"version", 2}}}));
    // The full 32-bit range.
    ASSERT_EQ(update(client, ticket, {{{"name", "headbangs"}, {"value", 2147483647}}}).status, 200u);
    // 2147483648 does not fit a 32-bit int, so the literal is a long long before the minus is
    // applied.
    ASSERT_EQ(update(client, ticket, {{{"name", "level"}, {"value", -2147483648LL}}}).status, 200u);
    EXPECT_EQ(read_stats(client, ticket, {"headbangs", "level"}),
              (json{{{"name", "headbangs"}, {"value", 2147483647}, {"version", 1}},
                    {{"name", "level"}, {"value", -2147483648LL}, {"version", 3}}}));
}

TEST_P(Service, TopBoardsOf100And3And0Entries) {
    start();
    HttpClient client(server().port());
    const std::string viewer = login(client, "viewer");
    EXPECT_EQ(board(client, viewer, "level", 100), json::array());

    // Written lowest first, so the descending order below cannot come from the order of insertion.
    // Using headbangs leaves the level board empty for the 120 players that follow.
    for (int i = 0; i < 3; ++i) {
        const std::string ticket = login(client, "three-" + std::to_string(i));
        ASSERT_EQ(update(client, ticket, {{{"name", "headbangs"}, {"value", 10 * (i + 1)}}}).status, 200u);
    }
    const json three = board(client, viewer, "headbangs", 100);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0]["value"], 30);
    EXPECT_EQ(three[1]["value"], 20);
    EXPECT_EQ(three[2]["value"], 10);
    EXPECT_EQ(three[2]["rank"], 3);

    // 120 players on the level board, levels 0 to 39 three times each.
    for (int i = 0; i < 120; ++i) {
        const std::string ticket = login(client, "many-" + std::to_string(i));
        ASSERT_EQ(update(client, ticket, {{{"name", "level"}, {"value", i % 40}}}).status, 200u);
    }
    const json top = board(client, viewer, "level", 100);
    ASSERT_EQ(top.size(), 100u);
    for (size_t k = 0; k < top.size(); ++k) {
        // Integer division puts three entries in each group: entries 0 to 2 have level 39, and
        // entry 99 has 39 - 33 = 6. A rank is one more than the number of players above, so level
        // 6 ranks 1 + 3 * 33 = 100.
        const auto level = static_cast<int>(39 - k / 3);
        EXPECT_EQ(top[k]["value"], level) << "entry " << k;
        EXPECT_EQ(top[k]["rank"], 1 + 3 * (39 - level)) << "entry " << k;  // equal values share a rank
        EXPECT_EQ(top[k]["profile"]["locations"], json::array());
    }
    // Pages continue where the one before ended.
    const json page = board(client, viewer, "level", 30, 100);
    // Thirty are asked for from offset 100, but 20 of the 120 are left: a page that runs past the
    // end is shortened, not refused.
    ASSERT_EQ(page.size(), 20u);
    EXPECT_EQ(page[0]["value"], 6);
    EXPECT_EQ(page[0]["rank"], 100);  // the third player of level 6: ranks 100 like the two before it
    EXPECT_EQ(page[19]["value"], 0);
    EXPECT_EQ(page[19]["rank"], 118);
    EXPECT_EQ(board(client, viewer, "level", 3).size(), 3u);
}

TEST_P(Service, BoardsShowEachAcknowledgedChangeAtOnce) {
    TestServerOptions options = TestServer::default_options();
    // With loopback trusted as a proxy, the X-Forwarded-For header of the last login is believed.
    // Without this the player would keep the loopback address, which the range below does not
    // hold.
    options.trusted_proxies = {*stats::parse_address("127.0.0.1")};
    start(options);
    server().storage().replace_locations(std::vector<stats::LocationRange>{
        {*stats::parse_address("203.0.113.0"), *stats::parse_address("203.0.113.255"), "Berlin", "DE"}});
    HttpClient client(server().port());
    std::vector<std::string> tickets;
    // Player i starts at 1000 + i, so the top 100 runs from 1109 down to 1010 and players 0 to 9
    // are below it. The later steps pick players by this index.
    for (int i = 0; i < 110; ++i) {
        tickets.push_back(login(client, "change-" + std::to_string(i)));
        ASSERT_EQ(update(client, tickets.back(), {{{"name", "level"}, {"value", 1000 + i}}}).status, 200u);
    }
    // Sends a new request at each call. The board is read both before and after the updates, so an
    // answer kept from an earlier read would fail the checks.
    auto top = [&] { return board(client, tickets[0], "level", 100); };
    ASSERT_EQ(top()[0]["value"], 1109);
    ASSERT_EQ(top()[99]["value"], 1010);
    // Below the lowest of the top 100: the top stays as it was.
    ASSERT_EQ(update(client, tickets[0], {{{"name", "level"}, {"value", 1001}}}).status, 200u);
    EXPECT_EQ(top()[99]["value"], 1010);
    // Into the top, out of it, and a tie with its lowest entry.
    ASSERT_EQ(update(client, tickets[1], {{{"name", "level"}, {"value", 5000}}}).status, 200u);
    EXPECT_EQ(top()[0]["value"], 5000);
    // 5000 takes entry 0 and entries 1 to 99 run from 1109 to 1011, which pushes 1010 out.
    EXPECT_EQ(top()[99]["value"], 1011);
    ASSERT_EQ(update(client, tickets[109], {{{"name", "level"}, {"value", 0}}}).status, 200u);
    EXPECT_EQ(top()[1]["value"], 1108);
    // With 1109 gone to 0, entries 1 to 99 run from 1108 to 1010: the player pushed out before has
    // to come back, though only another player's value changed.
    EXPECT_EQ(top()[99]["value"], 1010);
    ASSERT_EQ(update(client, tickets[2], {{{"name", "level"}, {"value", 1010}}}).status, 200u);
    EXPECT_EQ(top()[99]["value"], 1010);
    // Ninety-nine players are above 1010: the one at 5000 and the 98 from 1108 to 1011. Both
    // players at 1010 rank 100, so the checks hold whichever of them comes first.
    EXPECT_EQ(top()[99]["rank"], 100);
    const json next = board(client, tickets[0], "level", 1, 100);  // the other player at 1010
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["value"], 1010);
    EXPECT_EQ(next[0]["rank"], 100);
    // A player of the top logs in from somewhere else.
    EXPECT_EQ(top()[0]["profile"]["locations"], json::array());
    // Player 1 leads with 5000. No statistic is written after this login, so logging in must by
    // itself change what the board shows.
    login(client, "change-1", nullptr, {{"X-Forwarded-For", "203.0.113.5"}});
    EXPECT_EQ(top()[0]["profile"]["locations"], (json{{{"city", "Berlin"}, {"country", "DE"}}}));
}

TEST_P(Service, LocationsComeFromTheImportedRangesOfTheClientsAddress) {
    TestServerOptions options = TestServer::default_options();
    options.trusted_proxies = {*stats::parse_address("127.0.0.1")};  // a load balancer in front
    start(options);
    const std::vector<stats::LocationRange> ranges = {
        {*stats::parse_address("203.0.113.0"), *stats::parse_address("203.0.113.255"), "Berlin", "DE"},
        {*stats::parse_address("198.51.100.0"), *stats::parse_address("198.51.100.127"), "", "FR"},
        {*stats::parse_address("2001:db8::"), *stats::parse_address("2001:db8::ffff"), "Osaka", "JP"},
    };
    server().storage().replace_locations(ranges);

    HttpClient client(server().port());
    // All four players share one client, and the header given at login decides each one's
    // location. The later requests carry no such header, so the boards show what was kept from the
    // login.
    auto from = [](const char* address) { return std::map<std::string, std::string>{{"X-Forwarded-For", address}}; };
    const std::string berlin = login(client, "berliner", nullptr, from("203.0.113.7"));
    const std::string paris = login(client, "no-city", nullptr, from("198.51.100.9"));
    const std::string osaka = login(client, "osaka", nullptr, from("2001:db8::42"));
    const std::string nowhere = login(client, "nowhere", nullptr, from("192.0.2.1"));
    // Distinct values fix the order of the board, so the entries of `top` can be matched to the
    // players by index.
    ASSERT_EQ(update(client, berlin, {{{"name", "level"}, {"value", 6}}}).status, 200u);
    ASSERT_EQ(update(client, paris, {{{"name", "level"}, {"value", 5}}}).status, 200u);
    ASSERT_EQ(update(client, osaka, {{{"name", "level"}, {"value", 4}}}).status, 200u);
    ASSERT_EQ(update(client, nowhere, {{{"name", "level"}, {"value", 3}}}).status, 200u);

    const json own = around(client, berlin, "level", 1);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["profile"]["locations"], (json{{{"city", "Berlin"}, {"country", "DE"}}}));
    EXPECT_EQ(own[0]["value"], 6);
    EXPECT_EQ(own[0]["rank"], 1);

    const json top = board(client, berlin, "level", 100);
    ASSERT_EQ(top.size(), 4u);
    // The empty city is left out of the object, not sent as an empty string.
    EXPECT_EQ(top[1]["profile"]["locations"], (json{{{"country", "FR"}}}));  // a range without a city
    EXPECT_EQ(top[2]["profile"]["locations"], (json{{{"city", "Osaka"}, {"country", "JP"}}}));
    EXPECT_EQ(top[3]["profile"]["locations"], json::array());  // no range holds the address

    // Locations are asked for: without the profile constraint there are none in the answer.
    const Answer bare = client.post("/v1/leaderboard", json{{"statistic", "level"}, {"max_results", 1}}, berlin);
    // The key itself is missing here, while a location that was asked for but is unknown gives an
    // empty array.
    EXPECT_FALSE(bare.json["entries"][0]["profile"].contains("locations"));
}

TEST_P(Service, ForwardedAddressesCountOnlyFromTrustedProxies) {
    TestServerOptions options = TestServer::default_options();
    options.service.local_location = stats::Location{"Hamburg", "DE"};
    start(options);
    // The range gives the check its force: were the header believed, the answer would be Berlin
    // and not Hamburg.
    server().storage().replace_locations(std::vector<stats::LocationRange>{
        {*stats::parse_address("203.0.113.0"), *stats::parse_address("203.0.113.255"), "Berlin", "DE"}});
    HttpClient client(server().port());
    const std::string ticket = login(client, "claims-berlin", nullptr, {{"X-Forwarded-For", "203.0.113.7"}});
    // The peer is loopback and no proxy is trusted: the loopback location holds.
    EXPECT_EQ(around(client, ticket, "level", 1)[0]["profile"]["locations"],
              (json{{{"city", "Hamburg"}, {"country", "DE"}}}));
}

TEST_P(Service, TheBoardAroundThePlayerHasThePlayerInTheMiddle) {
    start();
    HttpClient client(server().port());
    std::vector<std::string> tickets;
    // Player i gets 10 * (9 - i), so the values fall from 90 to 10 and player i has rank i + 1.
    for (int i = 0; i < 9; ++i) {
        tickets.push_back(login(client, "around-" + std::to_string(i)));
        ASSERT_EQ(update(client, tickets.back(), {{{"name", "level"}, {"value", 10 * (9 - i)}}}).status, 200u);
    }
    // Player 4 holds 50, rank 5.
    const json one = around(client, tickets[4], "level", 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["value"], 50);
    EXPECT_EQ(one[0]["rank"], 5);
    const json five = around(client, tickets[4], "level", 5);
    ASSERT_EQ(five.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(five[static_cast<size_t>(k)]["value"], 70 - 10 * k);
    // At the top the window reaches down; at the bottom it reaches up.
    const json top = around(client, tickets[0], "level", 4);
    // The window keeps its full size at either end: player 0 gets 90 down to 60, and player 8 gets
    // 30, 20 and 10.
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0]["value"], 90);
    EXPECT_EQ(top[3]["value"], 60);
    const json bottom = around(client, tickets[8], "level", 3);
    ASSERT_EQ(bottom.size(), 3u);
    EXPECT_EQ(bottom[2]["value"], 10);
    EXPECT_EQ(bottom[2]["rank"], 9);
    // More asked than there are: all of them.
    EXPECT_EQ(around(client, tickets[4], "level", 100).size(), 9u);

    // A player without the statistic stands with a value of 0, below everyone above 0.
    const std::string newcomer = login(client, "around-new");
    const json fresh = around(client, newcomer, "level", 1);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0]["value"], 0);
    EXPECT_EQ(fresh[0]["rank"], 10);
    EXPECT_EQ(fresh[0]["profile"]["locations"], json::array());
}

TEST_P(Service, EqualValuesShareARankAroundThePlayerToo) {
    start();
    HttpClient client(server().port());
    std::vector<std::string> tickets;
    // The largest value comes last, so neither the order of creation nor its reverse matches the
    // board.
    const int values[] = {300, 200, 200, 200, 100, 100, 1000};
    for (size_t i = 0; i < std::size(values); ++i) {
        tickets.push_back(login(client, "tie-" + std::to_string(i)));
        ASSERT_EQ(update(client, tickets.back(), {{{"name", "headbangs"}, {"value", values[i]}}}).status, 200u);
    }
    for (size_t i = 0; i < std::size(values); ++i) {
        const json all = around(client, tickets[i], "headbangs", 100);
        ASSERT_EQ(all.size(), std::size(values));
        const json top = board(client, tickets[i], "headbangs", 100);
        // 100 is more than the seven players, so both answers hold the full board. Comparing them
        // whole also requires tied players to come in the same order from both endpoints.
        EXPECT_EQ(all, top) << "around player " << i;  // the same order and ranks either way
        // The expected rank is worked out from the values alone: two are greater than 200, so its
        // three players share rank 3, and five are greater than 100, so its two players share rank
        // 6.
        int64_t above = 0;
        for (int v : values) above += v > values[i];
        EXPECT_EQ(around(client, tickets[i], "headbangs", 1)[0]["rank"], above + 1);
    }
}

TEST_P(Service, TitlesKeepTheirPlayersApart) {
    TestServerOptions options = TestServer::default_options();
    options.service.titles = {"RFBL", "DEMO"};
    start(options);
    HttpClient client(server().port());
    // The fixture's login() sends the title RFBL, so both logins are posted directly. They differ
    // in the title alone.
    const Answer a = client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", "same"}, {"create_account", true}});
    const Answer b = client.post("/v1/login", json{{"title", "DEMO"}, {"custom_id", "same"}, {"create_account", true}});
    ASSERT_EQ(a.status, 200u);
    ASSERT_EQ(b.status, 200u);
    EXPECT_NE(a.json["player_id"], b.json["player_id"]);
    ASSERT_EQ(update(client, a.json["session_ticket"], {{{"name", "level"}, {"value", 3}}}).status, 200u);
    EXPECT_EQ(board(client, b.json["session_ticket"], "level", 100), json::array());
}

TEST_P(Service, HealthReachesTheDatabase) {
    start();
    HttpClient client(server().port());
    const Answer answer = client.get("/v1/health");
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.json, (json{{"status", "ok"}}));
}

// Runs each test above once per backend, with the name from backend_name at the end, as in
// Backends/Service.HealthReachesTheDatabase/SQLite.
INSTANTIATE_TEST_SUITE_P(Backends, Service, testing::Values(Backend::sqlite, Backend::postgres), backend_name);

}  // namespace
}  // namespace stats_test
