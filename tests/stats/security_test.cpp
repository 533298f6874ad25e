// What a client may not do: go without a ticket, forge or reuse an expired one, touch another
// player's data, use a title or statistic the service does not keep, send bodies that are too
// large or not what an operation takes, or send too many requests. On both storage backends.
#include <gtest/gtest.h>

#include "stats/security/secrets.h"
#include "tests/stats/stats_fixture.h"

namespace stats_test {
namespace {

using nlohmann::json;

// One operation that needs a ticket, with a body it would accept.
struct TicketedOperation {
    const char* path;
    json body;
};

// The bodies are valid on purpose, so that the ticket is the one reason left to refuse a request.
// An operation added here is covered by both the missing and forged ticket checks and the expiry
// check.
const TicketedOperation ticketed_operations[] = {
    {"/v1/statistics/get", {{"names", {"level"}}}},
    {"/v1/statistics/update", {{"statistics", {{{"name", "level"}, {"value", 1}}}}}},
    {"/v1/leaderboard", {{"statistic", "level"}, {"max_results", 10}}},
    {"/v1/leaderboard/around", {{"statistic", "level"}, {"max_results", 1}}},
};

// No answer tells more than the code and message the documentation lists.
void expect_plain_error(const Answer& answer, unsigned status, const std::string& code) {
    // The checks do not stop the test, so one bad answer shows everything that is wrong with it.
    // The raw body is printed with most of them because the parsed form is null when the answer is
    // not JSON.
    EXPECT_EQ(answer.status, status) << answer.raw;
    // The HTTP status is repeated inside the body, and the two must agree.
    EXPECT_EQ(answer.json["status"], status) << answer.raw;
    EXPECT_EQ(answer.json["code"], code) << answer.raw;
    EXPECT_TRUE(answer.json["message"].is_string()) << answer.raw;
    // An object is expected even where there is no field to name, so clients can look into it
    // without checking first.
    EXPECT_TRUE(answer.json["details"].is_object()) << answer.raw;
    // Searches the raw body, so the message, the details and any extra field are covered alike.
    // These words would give away the storage, a file path or an exception text.
    for (const char* internal : {"SELECT", "INSERT", "sqlite", "pqxx", "postgres", "/tmp", ".cpp", "what()"})
        EXPECT_EQ(answer.raw.find(internal), std::string::npos) << internal << " in " << answer.raw;
}

using Security = BothBackends;

TEST_P(Security, EveryOperationButLoginNeedsAValidTicket) {
    start();
    HttpClient client(server().port());
    const std::string forged = stats::new_ticket();  // well formed, never issued
    for (const auto& operation : ticketed_operations) {
        SCOPED_TRACE(operation.path);
        expect_plain_error(client.post(operation.path, operation.body), 401, "missing_ticket");
        // An Authorization header of another scheme counts as no ticket, not as an invalid one.
        // The ticket argument is empty so that the header map supplies the only Authorization
        // header.
        expect_plain_error(client.post(operation.path, operation.body.dump(), "", {{"Authorization", "Basic abc"}}),
                           401, "missing_ticket");
        expect_plain_error(client.post(operation.path, operation.body, forged), 401, "invalid_ticket");
        expect_plain_error(client.post(operation.path, operation.body, "short"), 401, "invalid_ticket");
        // Keeps the first 42 characters and ends in a quote, which must be refused like any other
        // wrong ticket and must not upset a database query.
        expect_plain_error(client.post(operation.path, operation.body, forged.substr(0, 42) + "'"), 401,
                           "invalid_ticket");
    }
}

TEST_P(Security, TicketsExpireAfterTheirLifetime) {
    start();
    HttpClient client(server().port());
    const std::string ticket = login(client, "expiring");
    ASSERT_EQ(client.post("/v1/statistics/get", json::object(), ticket).status, 200u);
    // The test moves the server's clock, so no real time is spent. At 24 * 3600 - 1 = 86399
    // seconds the ticket still works; one second later, at exactly 86400, it does not, so the end
    // of the lifetime is exclusive.
    server().clock().advance_seconds(24 * 3600 - 1);
    EXPECT_EQ(client.post("/v1/statistics/get", json::object(), ticket).status, 200u);
    server().clock().advance_seconds(1);
    // An expired ticket has a code of its own, different from that of one that was not issued, so
    // a client can tell that it has to log in again.
    for (const auto& operation : ticketed_operations)
        expect_plain_error(client.post(operation.path, operation.body, ticket), 401, "ticket_expired");
    // Logging in again gives a fresh one.
    EXPECT_EQ(client.post("/v1/statistics/get", json::object(), login(client, "expiring")).status, 200u);
}

TEST_P(Security, TheTicketLifetimeIsASetting) {
    TestServerOptions options = TestServer::default_options();
    // The setting is in milliseconds and the answer in seconds: 60'000 ms is reported as 60.
    options.service.ticket_lifetime_ms = 60'000;
    start(options);
    HttpClient client(server().port());
    const Answer answer =
        client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", "short-lived"}, {"create_account", true}});
    EXPECT_EQ(answer.json["ticket_expires_in"], 60);
    // 61 seconds is past the lifetime set here but far below the default of a day, so the default
    // cannot have been used.
    server().clock().advance_seconds(61);
    expect_plain_error(client.post("/v1/statistics/get", json::object(), answer.json["session_ticket"]), 401,
                       "ticket_expired");
}

TEST_P(Security, ASessionTouchesOnlyItsOwnPlayer) {
    start();
    HttpClient client(server().port());
    std::string own_id, other_id;
    const std::string own = login(client, "player-a", &own_id);
    const std::string other = login(client, "player-b", &other_id);
    // Player B gets a value that a forbidden write would visibly change: player A below tries to
    // set it to 0, and the test then expects to read 9.
    ASSERT_EQ(client.post("/v1/statistics/update", json{{"statistics", {{{"name", "level"}, {"value", 9}}}}}, other).status,
              200u);

    const json reads[] = {
        {{"player_id", other_id}, {"names", {"level"}}},
    };
    // A real id of someone else gives 403. The text "not-an-id" further down gives 400, since it
    // has not even the form of an id.
    expect_plain_error(client.post("/v1/statistics/get", reads[0], own), 403, "not_your_player");
    expect_plain_error(client.post("/v1/statistics/update",
                                   json{{"player_id", other_id}, {"statistics", {{{"name", "level"}, {"value", 0}}}}}, own),
                       403, "not_your_player");
    expect_plain_error(client.post("/v1/leaderboard/around",
                                   json{{"player_id", other_id}, {"statistic", "level"}, {"max_results", 1}}, own),
                       403, "not_your_player");
    expect_plain_error(client.post("/v1/statistics/get", json{{"player_id", "not-an-id"}}, own), 400, "invalid_field");
    // Naming its own player is fine.
    EXPECT_EQ(client.post("/v1/statistics/get", json{{"player_id", own_id}}, own).status, 200u);
    // The other player's value is untouched, and this session reads its own (none).
    const Answer theirs = client.post("/v1/statistics/get", json{{"names", {"level"}}}, other);
    EXPECT_EQ(theirs.json["statistics"][0]["value"], 9);
    // An empty list also shows that the refused update was not applied to the sender's own player
    // instead.
    EXPECT_EQ(client.post("/v1/statistics/get", json{{"names", {"level"}}}, own).json["statistics"], json::array());
}

TEST_P(Security, OnlyConfiguredTitlesAndStatistics) {
    start();
    HttpClient client(server().port());
    // create_account is true, so the refusal comes from the title and not from an unknown account.
    expect_plain_error(client.post("/v1/login", json{{"title", "XXXX"}, {"custom_id", "d"}, {"create_account", true}}),
                       400, "unknown_title");
    const std::string ticket = login(client, "names");
    expect_plain_error(client.post("/v1/statistics/get", json{{"names", {"score"}}}, ticket), 400, "unknown_statistic");
    expect_plain_error(
        client.post("/v1/statistics/update", json{{"statistics", {{{"name", "coins"}, {"value", 1}}}}}, ticket), 400,
        "unknown_statistic");
    expect_plain_error(client.post("/v1/leaderboard", json{{"statistic", "coins"}, {"max_results", 1}}, ticket), 400,
                       "unknown_statistic");
    // One known and one unknown name: the details key carries the index of the wrong one, so
    // "score" is reported as names[1]. The message lists the statistics this server is set up
    // with.
    const Answer answer = client.post("/v1/statistics/get", json{{"names", {"level", "score"}}}, ticket);
    EXPECT_EQ(answer.json["details"]["names[1]"], "names no statistic of this service (it keeps level, headbangs)");
}

TEST_P(Security, BodiesOverTheLimitAreRefused) {
    start();
    HttpClient client(server().port());
    // Exactly 64 KiB is read (and answered for what it holds); one byte more is not.
    std::string body = R"({"title":"RFBL","custom_id":"big","create_account":true})";
    // Spaces after the closing brace are still valid JSON, so the body can be brought to exactly
    // 64 * 1024 = 65536 bytes without changing its meaning.
    body.resize(64 * 1024, ' ');
    EXPECT_EQ(client.post("/v1/login", body).status, 200u);
    body += ' ';
    // A connection of its own, because the service closes the one on which it refuses a body.
    HttpClient other(server().port());
    const Answer answer = other.post("/v1/login", body);
    expect_plain_error(answer, 400, "body_too_large");
    // The answer has to announce the close, and the next line checks that it really happens. A
    // client that missed the announcement would send its next request into a closed connection.
    EXPECT_FALSE(answer.keep_alive);
    EXPECT_TRUE(other.closed_by_server());
}

struct BadBody {
    const char* path;
    // Text and not a json value, because several cases are not JSON at all or hold bytes that json
    // would refuse to write out.
    std::string body;
    const char* code;
    // The key expected in details: the path to the wrong value, with list indexes, such as
    // statistics[0].value.
    const char* field;  // named in details, or nullptr
};

TEST_P(Security, MalformedBodiesAndWrongTypesGet400) {
    start();
    HttpClient client(server().port());
    const std::string ticket = login(client, "types");
    // Values are signed 32-bit numbers, from -2147483648 to 2147483647, so the first two range
    // cases lie one step outside. 18446744073709551615 does not fit a signed 64-bit number either
    // and must not wrap round to -1. Further cases fix finer points: an empty statistics list
    // counts as missing, 1.5 has the wrong type and is not rounded, and a second "level" is
    // reported at its own index.
    const BadBody cases[] = {
        {"/v1/login", "{", "malformed_json", nullptr},
        {"/v1/login", "[]", "malformed_json", nullptr},
        {"/v1/login", "\"RFBL\"", "malformed_json", nullptr},
        {"/v1/login", "{\"title\":\"RFBL\"} trailing", "malformed_json", nullptr},
        {"/v1/login", "{\"title\":\"RFBL\",\"custom_id\":\"\xff\xfe\",\"create_account\":true}", "malformed_json", nullptr},
        {"/v1/login", R"({"title":5,"custom_id":"x"})", "wrong_type", "title"},
        {"/v1/login", R"({"title":"RFBL"})", "missing_field", "custom_id"},
        {"/v1/login", R"({"title":"RFBL","custom_id":"x","create_account":"yes"})", "wrong_type", "create_account"},
        {"/v1/statistics/get", R"({"names":"level"})", "wrong_type", "names"},
        {"/v1/statistics/get", R"({"names":[1]})", "wrong_type", "names[0]"},
        {"/v1/statistics/update", R"({"statistics":[]})", "missing_field", "statistics"},
        {"/v1/statistics/update", R"({"statistics":[5]})", "wrong_type", "statistics[0]"},
        {"/v1/statistics/update", R"({"statistics":[{"name":"level","value":"7"}]})", "wrong_type", "statistics[0].value"},
        {"/v1/statistics/update", R"({"statistics":[{"name":"level","value":1.5}]})", "wrong_type", "statistics[0].value"},
        {"/v1/statistics/update", R"({"statistics":[{"name":"level","value":2147483648}]})", "out_of_range",
         "statistics[0].value"},
        {"/v1/statistics/update", R"({"statistics":[{"name":"level","value":-2147483649}]})", "out_of_range",
         "statistics[0].value"},
        {"/v1/statistics/update", R"({"statistics":[{"name":"level","value":18446744073709551615}]})", "out_of_range",
         "statistics[0].value"},
        {"/v1/statistics/update", R"({"statistics":[{"name":"level","value":1},{"name":"level","value":2}]})",
         "invalid_field", "statistics[1].name"},
        {"/v1/leaderboard", R"({"statistic":"level"})", "missing_field", "max_results"},
        {"/v1/leaderboard", R"({"statistic":"level","max_results":101})", "out_of_range", "max_results"},
        {"/v1/leaderboard", R"({"statistic":"level","max_results":0})", "out_of_range", "max_results"},
        {"/v1/leaderboard", R"({"statistic":"level","max_results":1,"start":-1})", "out_of_range", "start"},
        {"/v1/leaderboard", R"({"statistic":"level","max_results":1,"profile":true})", "wrong_type", "profile"},
        {"/v1/leaderboard", R"({"statistic":"level","max_results":1,"profile":{"show_locations":1}})", "wrong_type",
         "profile.show_locations"},
        {"/v1/leaderboard/around", R"({"statistic":["level"],"max_results":1})", "wrong_type", "statistic"},
    };
    for (const BadBody& bad : cases) {
        SCOPED_TRACE(std::string(bad.path) + " " + bad.body);
        // Login is sent without a ticket and the other operations with a valid one, so the body is
        // what gets refused. The path is made a std::string so that == compares the text and not
        // the pointers.
        const Answer answer = client.post(bad.path, bad.body, std::string(bad.path) == "/v1/login" ? "" : ticket);
        expect_plain_error(answer, 400, bad.code);
        // Where field is null the body was refused as a whole, and there is no single field to
        // name.
        if (bad.field) {
            EXPECT_TRUE(answer.json["details"].contains(bad.field)) << answer.raw;
        }
    }
    // Nothing was changed by any of them.
    EXPECT_EQ(client.post("/v1/statistics/get", json::object(), ticket).json["statistics"], json::array());
}

TEST_P(Security, OddCustomIdsAreDataNeverSql) {
    start();
    HttpClient client(server().port());
    // Quotes, SQL and placeholder signs, text beyond ASCII, and an id of 100 characters, the
    // longest accepted: the 101 characters further down are refused.
    const std::string odd[] = {
        R"(it's "quoted")",
        "x'); DROP TABLE players; --",
        "Jürgen 🎸 ヘッドバン",
        std::string(100, 'q'),
        "$1 ?1 :name @name",
    };
    for (const std::string& custom_id : odd) {
        SCOPED_TRACE(custom_id);
        std::string first, second;
        // Creates the account and keeps its id. The second login may not create one, so it
        // succeeds only if the id was stored and found again unchanged; matching player ids rule
        // out a mix-up with another account.
        login(client, custom_id, &first);
        const Answer again =
            client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", custom_id}, {"create_account", false}});
        ASSERT_EQ(again.status, 200u) << again.raw;
        EXPECT_EQ(again.json["player_id"], first);
    }
    // Each was a player of its own, and the tables are all still there.
    const std::string viewer = login(client, "viewer");
    // Reads from the tables after the SQL-like ids have been stored, which would fail if one of
    // them had been run as a statement.
    EXPECT_EQ(client.post("/v1/leaderboard", json{{"statistic", "level"}, {"max_results", 10}}, viewer).status, 200u);

    // Too long, empty, and two with control characters. The length 8 is given for the last because
    // a plain literal would end at its zero byte and leave just "nul".
    const std::string refused[] = {std::string(101, 'q'), "", "tab\there", std::string("nul\0byte", 8)};
    for (const std::string& custom_id : refused) {
        SCOPED_TRACE(custom_id);
        // With create_account true a usable id would get an account, so the error can only be
        // about the id itself.
        expect_plain_error(
            client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", custom_id}, {"create_account", true}}), 400,
            "invalid_field");
    }
    // Bytes that are not UTF-8 cannot even be JSON text.
    expect_plain_error(client.post("/v1/login", std::string("{\"title\":\"RFBL\",\"custom_id\":\"\xc3\x28\"}")), 400,
                       "malformed_json");
}

TEST_P(Security, RequestsPerAddressAreLimited) {
    TestServerOptions options = TestServer::default_options();
    // The first number is the rate a second, the second how many may come at once.
    options.service.per_address = {1, 5};  // five at once, then one a second
    start(options);
    HttpClient client(server().port());
    // Uses up the five. The limit runs on the test clock, which does not move here, so the sixth
    // request is refused however slow the machine is.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(client.get("/v1/health").status, 200u) << i;
    const Answer limited = client.get("/v1/health");
    expect_plain_error(limited, 429, "rate_limited");
    EXPECT_EQ(limited.retry_after, "1");
    // Logins count too, and a connection of its own does not help.
    HttpClient other(server().port());
    expect_plain_error(other.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", "r"}, {"create_account", true}}), 429,
                       "rate_limited");
    // One second at one request a second allows exactly one more, so the first request below
    // passes and the second does not. The two refused above have not cost anything, or the first
    // would fail as well.
    server().clock().advance_seconds(1);
    EXPECT_EQ(client.get("/v1/health").status, 200u);
    EXPECT_EQ(client.get("/v1/health").status, 429u);
}

TEST_P(Security, RequestsPerTicketAreLimited) {
    TestServerOptions options = TestServer::default_options();
    // Half a request a second, with three at once.
    options.service.per_ticket = {0.5, 3};
    start(options);
    HttpClient client(server().port());
    // The logins do not count against the tickets they hand out: all three requests in the loop
    // below still pass.
    const std::string ticket = login(client, "busy");
    const std::string calm = login(client, "calm");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(client.post("/v1/statistics/get", json::object(), ticket).status, 200u);
    const Answer limited = client.post("/v1/statistics/get", json::object(), ticket);
    expect_plain_error(limited, 429, "rate_limited");
    // The header holds whole seconds: one request at 0.5 a second takes 1 / 0.5 = 2.
    EXPECT_EQ(limited.retry_after, "2");  // half a request a second: the next in two seconds
    // Another session of the same address goes on.
    EXPECT_EQ(client.post("/v1/statistics/get", json::object(), calm).status, 200u);
    // Two seconds at 0.5 a second give back exactly the one request sent next.
    server().clock().advance_seconds(2);
    EXPECT_EQ(client.post("/v1/statistics/get", json::object(), ticket).status, 200u);
}

TEST_P(Security, UnknownPathsAndMethods) {
    start();
    HttpClient client(server().port());
    expect_plain_error(client.post("/v1/admin", json::object()), 404, "not_found");
    // The client sends the path as it stands, so the dots reach the service, which must treat it
    // as just another unknown path.
    expect_plain_error(client.post("/../etc/passwd", json::object()), 404, "not_found");
    // A known path with the wrong method gives 405; 404 is kept for paths that do not exist.
    expect_plain_error(client.get("/v1/login"), 405, "method_not_allowed");
    // The empty line ends the header block, so the service has a complete message to refuse and
    // does not wait for more. Even this gets the usual JSON error, with its code and message.
    const Answer garbage = client.send_raw("NOT HTTP AT ALL\r\n\r\n");
    expect_plain_error(garbage, 400, "malformed_request");
}

// Runs each test of the suite once on SQLite and once on PostgreSQL, so both have to give the same
// answers and error codes.
INSTANTIATE_TEST_SUITE_P(Backends, Security, testing::Values(Backend::sqlite, Backend::postgres), backend_name);

}  // namespace
}  // namespace stats_test
