// The statistics client over real HTTP to the real service on loopback: every answer at a later
// frame and never inside the call that asked, the session kept across scenes and read as gone
// once its ticket has expired, and every way a request can fail ending in its error callback with
// a report built from what the service said.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "runtime/online/scripted_stats.h"
#include "runtime/online/stats_client.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/time/clock.h"
#include "tests/online/online_fixture.h"

namespace online_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Has no objects and so no behaviours: the requests the service counts in these tests come from
// the tests themselves.
const json empty_scene = {{"objects", json::array()}};
const std::string get = "/v1/statistics/get";

// What one request ended in, and at which frame.
template <class Result>
struct Outcome {
    // Set by either callback, so a test waits for this first and then looks at `failed` to learn
    // which of the two ran.
    bool answered = false;
    bool failed = false;
    Result result{};
    rt::StatsError error;
    // Compared with the frame at the time of asking, to show that no callback ran inside the call
    // itself.
    uint64_t frame = 0;

    // Both callbacks hold `this`, so an Outcome must neither move nor go out of scope before its
    // request has been answered.
    rt::StatsResultCallback<Result> on_result() {
        return [this](const Result& r) {
            answered = true;
            // Copied, so that the test can read the answer after the callback has returned.
            result = r;
            frame = rt::time().frame_count();
        };
    }
    rt::StatsErrorCallback on_error() {
        return [this](const rt::StatsError& e) {
            answered = true;
            failed = true;
            error = e;
            frame = rt::time().frame_count();
        };
    }
};

using Login = Outcome<rt::LoginResult>;
using Statistics = Outcome<std::vector<rt::StatisticValue>>;
using Entries = Outcome<std::vector<rt::LeaderboardEntry>>;

// Allows the account to be created, as each test's service starts out without players.
rt::LoginWithCustomIdRequest login_as(const std::string& custom_id) {
    return {.title_id = {}, .custom_id = custom_id, .create_account = true};
}

class StatsClientTest : public testing::Test {
protected:
    // Starts the engine on an empty scene with its client pointed at `url`.
    void start(const std::string& url, std::chrono::milliseconds total_timeout = 3000ms) {
        // Two scenes with the same content; the second is there for the test that changes scenes.
        game.content().scene(0, "empty", empty_scene);
        game.content().scene(1, "other", empty_scene);
        game.point_at(url, total_timeout);
        ASSERT_TRUE(game.start(0));
    }
    // Logs in as `custom_id` and waits for the session.
    void log_in(const std::string& custom_id = "device-a") {
        Login login;
        rt::stats().login_with_custom_id(login_as(custom_id), login.on_result(), login.on_error());
        // Runs frames, because a callback is delivered only by a poll. After it succeeds the
        // session is in place and the next request can be made at once.
        ASSERT_TRUE(game.run_until([&] { return login.answered; }));
        ASSERT_FALSE(login.failed) << login.error.report;
    }

    OnlineGame game;
};

TEST_F(StatsClientTest, EveryOperationAnswersWithTheServicesValuesAtALaterFrame) {
    StatsServer server(ServerOptions::located("Berlin", "DE"));
    start(server.url());
    rt::StatsClient& client = rt::stats();
    EXPECT_FALSE(client.is_logged_in());

    Login login;
    client.login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    const uint64_t asked_at = rt::time().frame_count();
    // The answer is back long before this, but only a poll delivers it.
    std::this_thread::sleep_for(100ms);
    // No frame has run since the request, so even an answer that has long arrived must not have
    // been delivered.
    EXPECT_FALSE(login.answered);
    ASSERT_TRUE(game.run_until([&] { return login.answered; }));
    ASSERT_FALSE(login.failed) << login.error.report;
    EXPECT_GT(login.frame, asked_at);
    EXPECT_TRUE(login.result.newly_created);
    // The default lifetime of ServerOptions, 24 * 60 * 60 * 1000 ms, comes back in seconds as
    // 86400.
    EXPECT_EQ(login.result.ticket_expires_in_seconds, 24 * 3600);
    EXPECT_TRUE(client.is_logged_in());
    EXPECT_EQ(client.player_id(), login.result.player_id);

    Statistics stored, read;
    client.update_player_statistics({{"level", 7}, {"headbangs", 250}}, stored.on_result(), stored.on_error());
    // The update must be answered before the read is asked for: reads are not queued behind
    // updates and could otherwise overtake it.
    ASSERT_TRUE(game.run_until([&] { return stored.answered; }));
    ASSERT_FALSE(stored.failed) << stored.error.report;
    client.get_player_statistics({"level"}, read.on_result(), read.on_error());
    ASSERT_TRUE(game.run_until([&] { return read.answered; }));
    // Two statistics are stored but one was named in the request, so one comes back.
    ASSERT_EQ(read.result.size(), 1u);
    EXPECT_EQ(read.result[0].name, "level");
    EXPECT_EQ(read.result[0].value, 7);
    // The first write of a statistic gives version 1.
    EXPECT_EQ(read.result[0].version, 1);

    Entries top, around;
    // Positions are counted from 0 in the request while ranks are counted from 1 in the answer:
    // start position 0 brings the entry of rank 1.
    client.get_leaderboard({.statistic_name = "headbangs",
                            .start_position = 0,
                            .max_results_count = 100,
                            .profile_constraints = {.show_locations = true}},
                           top.on_result(), top.on_error());
    // The player is left empty and the answer is about the one logged in. With a maximum of one
    // entry, only that player's own is left.
    client.get_leaderboard_around_player({.statistic_name = "level",
                                          .max_results_count = 1,
                                          .player_id = {},
                                          .profile_constraints = {.show_locations = true}},
                                         around.on_result(), around.on_error());
    // Both requests are on their way together and may be answered in either order.
    ASSERT_TRUE(game.run_until([&] { return top.answered && around.answered; }));
    ASSERT_FALSE(top.failed) << top.error.report;
    ASSERT_EQ(top.result.size(), 1u);
    EXPECT_EQ(top.result[0].rank, 1);
    EXPECT_EQ(top.result[0].stat_value, 250);
    EXPECT_EQ(top.result[0].player_id, login.result.player_id);
    ASSERT_EQ(top.result[0].profile.locations.size(), 1u);
    EXPECT_EQ(top.result[0].profile.locations[0].city, "Berlin");
    EXPECT_EQ(top.result[0].profile.locations[0].country_code, "DE");
    ASSERT_EQ(around.result.size(), 1u);
    EXPECT_EQ(around.result[0].stat_value, 7);
}

TEST_F(StatsClientTest, ARequestAskedInsideACallbackIsAnsweredAtALaterPoll) {
    StatsServer server;
    start(server.url());
    Statistics read;
    uint64_t login_frame = 0;
    rt::stats().login_with_custom_id(
        login_as("device-a"),
        [&](const rt::LoginResult&) {
            login_frame = rt::time().frame_count();
            // Asked for from within a callback, that is, while the client is delivering answers.
            // The answer must wait for a later poll and not be delivered in the same pass.
            rt::stats().get_player_statistics({"level"}, read.on_result(), read.on_error());
            // Even a request that fails at once waits for the next poll.
            rt::stats().log_out();
        },
        nullptr);
    // The login has no error callback; if it failed, the read would never be asked for and this
    // would end as a timeout.
    ASSERT_TRUE(game.run_until([&] { return read.answered; }));
    EXPECT_GT(read.frame, login_frame);
    // It left with the session it asked under, before the log-out.
    EXPECT_FALSE(read.failed) << read.error.report;

    Statistics without_session;
    rt::stats().get_player_statistics({"level"}, without_session.on_result(), without_session.on_error());
    EXPECT_FALSE(without_session.answered);
    // A single frame is enough, as a request without a session is refused by the client itself and
    // waits for no network.
    game.frames(1);
    ASSERT_TRUE(without_session.answered);
    EXPECT_EQ(without_session.error.code, "not_logged_in");
    // Just the first read arrived; the one made after the log-out never left the client.
    EXPECT_EQ(server.requests("/v1/statistics/get"), 1);
}

TEST_F(StatsClientTest, AHeadlessRunThatWaitsForAnswersGetsEachAtTheNextFrame) {
    StatsServer server;
    // Slower than a frame but well within the 3000 ms timeout, so the wait has to take place
    // inside the frame. The login is not affected, being on another path.
    server.fault(get, Fault::delayed(300), 1);
    // Set before `start`, which hands the settings to the engine.
    game.stats.answers_next_frame = true;
    start(server.url());
    Login login;
    rt::stats().login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    const uint64_t asked_at = rt::time().frame_count();
    // One frame instead of run_until: in this mode the frame itself waits for the answer, so the
    // frame number goes up by exactly one.
    game.frames(1);
    ASSERT_TRUE(login.answered);
    EXPECT_EQ(login.frame, asked_at + 1);
    Statistics slow;
    rt::stats().get_player_statistics({"level"}, slow.on_result(), slow.on_error());
    game.frames(1);
    ASSERT_TRUE(slow.answered) << "a slow answer within the timeout is waited for";
    EXPECT_FALSE(slow.failed) << slow.error.report;
}

TEST_F(StatsClientTest, TheSessionOutlastsASceneChange) {
    StatsServer server;
    start(server.url());
    log_in();
    std::string error;
    ASSERT_TRUE(rt::scenes().load_now(1, error)) << error;
    // Checked before the read, so a session lost with the old scene is told apart from a read that
    // failed for another reason.
    EXPECT_TRUE(rt::stats().is_logged_in());
    Statistics read;
    rt::stats().get_player_statistics({"level"}, read.on_result(), read.on_error());
    ASSERT_TRUE(game.run_until([&] { return read.answered; }));
    EXPECT_FALSE(read.failed) << read.error.report;
}

TEST_F(StatsClientTest, ATicketPastItsLifetimeReadsAsNotLoggedIn) {
    StatsServer server(ServerOptions::tickets_lasting(1000));
    start(server.url());
    log_in();
    EXPECT_TRUE(rt::stats().is_logged_in());
    // Real time passes here, since the client measures the lifetime itself; moving the service's
    // clock would not make this client's session expire.
    std::this_thread::sleep_for(1100ms);
    EXPECT_FALSE(rt::stats().is_logged_in());
    // The player id goes along with the session, so nobody can go on using it after the ticket has
    // run out.
    EXPECT_EQ(rt::stats().player_id(), "");
    Statistics read;
    rt::stats().get_player_statistics({"level"}, read.on_result(), read.on_error());
    ASSERT_TRUE(game.run_until([&] { return read.answered; }));
    EXPECT_EQ(read.error.code, "not_logged_in");
    EXPECT_EQ(server.requests("/v1/statistics/get"), 0) << "nothing is sent without a session";
}

TEST_F(StatsClientTest, ATicketTheServiceCallsExpiredEndsTheSession) {
    StatsServer server;
    start(server.url());
    log_in();
    // Moves the service 25 hours on, beyond the ticket's 24. The client still takes its session as
    // good, so the read is really sent and the refusal comes from the service.
    server.now_ms() += 25LL * 3600 * 1000;  // the service's day is over; the client's is not
    Statistics read;
    rt::stats().get_player_statistics({"level"}, read.on_result(), read.on_error());
    ASSERT_TRUE(game.run_until([&] { return read.answered; }));
    ASSERT_TRUE(read.failed);
    EXPECT_EQ(read.error.http_status, 401);
    EXPECT_EQ(read.error.code, "ticket_expired");
    // The client drops the session because of the answer, without waiting for its own idea of the
    // lifetime.
    EXPECT_FALSE(rt::stats().is_logged_in());
    // A new login gives a new session that works.
    log_in();
    Statistics again;
    rt::stats().get_player_statistics({"level"}, again.on_result(), again.on_error());
    ASSERT_TRUE(game.run_until([&] { return again.answered; }));
    EXPECT_FALSE(again.failed) << again.error.report;
}

// --- Faults ----------------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    // Run after the login, so that the fault meets the read and not the login before it.
    std::function<void(StatsServer&)> arrange;  // on the real service
    const char* code;                           // what the error callback gets
    int http_status;
    // Each of these has to occur somewhere in the report; they need not be the whole of it.
    std::vector<const char*> in_report;
};

// Lets GoogleTest show the case's name in messages; the struct holds a std::function and has no
// readable form of its own.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class StatsClientFaults : public StatsClientTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(StatsClientFaults, EndInTheErrorCallbackWithAReportAndTheNextRequestTriesAgain) {
    const FaultCase& c = GetParam();
    StatsServer server;
    // The slow case delays its answer by 1500 ms, so it is bound to run into this limit.
    start(server.url(), 400ms);
    log_in();
    c.arrange(server);
    Statistics read;
    rt::stats().get_player_statistics({"level"}, read.on_result(), read.on_error());
    const uint64_t asked_at = rt::time().frame_count();
    ASSERT_TRUE(game.run_until([&] { return read.answered; }));
    ASSERT_TRUE(read.failed);
    EXPECT_GT(read.frame, asked_at);
    EXPECT_EQ(read.error.code, c.code) << read.error.report;
    // Is 0 when no answer arrived, as with a timeout, and the real status when one came but could
    // not be used, such as 200 for a garbage body.
    EXPECT_EQ(read.error.http_status, c.http_status) << read.error.report;
    EXPECT_NE(read.error.report.find("statistics service: reading statistics failed"), std::string::npos)
        << read.error.report;
    for (const char* part : c.in_report) EXPECT_NE(read.error.report.find(part), std::string::npos) << read.error.report;
    // A report has to fit on a single log line, whatever the service sent.
    EXPECT_EQ(read.error.report.find('\n'), std::string::npos);

    // Nothing is stuck: with the fault gone the same request goes through.
    server.clear_faults();
    std::this_thread::sleep_for(500ms);  // any delayed answer has come and gone
    // A fresh login, so that the repeated read does not depend on whether the failed one left the
    // session standing.
    log_in();
    Statistics again;
    rt::stats().get_player_statistics({"level"}, again.on_result(), again.on_error());
    ASSERT_TRUE(game.run_until([&] { return again.answered; }));
    EXPECT_FALSE(again.failed) << again.error.report;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatsClientFaults,
    testing::Values(
        FaultCase{"SlowPastTheTimeout", [](StatsServer& s) { s.fault(get, Fault::delayed(1500), 1); }, "timeout", 0,
                  {"in time"}},
        FaultCase{"GarbageBody", [](StatsServer& s) { s.fault(get, Fault::garbage("<html>oops</html>"), 1); },
                  "bad_answer", 200, {"not the statistics service's", "not JSON"}},
        FaultCase{"JsonOfTheWrongShape",
                  [](StatsServer& s) { s.fault(get, Fault::garbage(R"({"statistics": [{"name": "level"}]})"), 1); },
                  "bad_answer", 200, {"'value' is missing"}},
        FaultCase{"ValueBeyond32Bits",
                  [](StatsServer& s) {
                      // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would quietly
                      // become 0, a believable level, so the client has to refuse it instead.
                      s.fault(get, Fault::garbage(R"({"statistics": [{"name": "level", "value": 4294967296}]})"), 1);
                  },
                  "bad_answer", 200, {"32-bit"}},
        FaultCase{"RateLimited",
                  [](StatsServer& s) { s.fault(get, Fault::error(429, "rate_limited", "too many requests", 3), 1); },
                  "rate_limited", 429, {"too many requests", "HTTP 429", "retry after 3 s"}},
        FaultCase{"InternalError",
                  [](StatsServer& s) { s.fault(get, Fault::error(500, "internal_error", "the service failed"), 1); },
                  "internal_error", 500, {"the service failed", "HTTP 500"}},
        FaultCase{"Unavailable",
                  [](StatsServer& s) {
                      s.fault(get, Fault::error(503, "unavailable", "the database is busy", 1), 1);
                  },
                  "unavailable", 503, {"the database is busy", "retry after 1 s"}},
        FaultCase{"ErrorWithDetails",
                  [](StatsServer& s) {
                      Fault f = Fault::error(400, "invalid_field", "the request's field 'names' is odd");
                      // The details go into the report as "field: message", which is what the
                      // expected text below looks for.
                      f.details = {{"names", "must be odd"}};
                      s.fault(get, f, 1);
                  },
                  "invalid_field", 400, {"names: must be odd"}},
        FaultCase{"AProxyPageInsteadOfTheService",
                  [](StatsServer& s) { s.fault(get, Fault::garbage("<html>Bad Gateway</html>", 502), 1); },
                  "bad_answer", 502, {"HTTP 502 without its error body"}}),
    [](const testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

struct TransportCase {
    const char* name;
    RawServer::Mode mode;
    const char* code;
    const char* in_report;
};

// Names the case in GoogleTest's messages; it has to stay in the namespace of TransportCase to be
// found.
void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.name; }

class StatsClientPeers : public StatsClientTest, public testing::WithParamInterface<TransportCase> {};

TEST_P(StatsClientPeers, BelowHttpEndInTheErrorCallback) {
    RawServer peer(GetParam().mode);
    // Shorter than the total, so the two timeouts can be told apart: a peer that never accepts
    // ends after 300 ms without a connection, a silent one after 900 ms without an answer. Both
    // carry the code "timeout" and differ in the report.
    game.stats.http.connect_timeout = 300ms;
    game.stats.http.total_timeout = 900ms;
    game.content().scene(0, "empty", empty_scene);
    // The settings are filled in directly, as point_at takes a total timeout but none for
    // connecting.
    game.stats.http.url = peer.url();
    ASSERT_TRUE(game.start(0));
    Login login;
    rt::stats().login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    ASSERT_TRUE(game.run_until([&] { return login.answered; }));
    ASSERT_TRUE(login.failed);
    EXPECT_EQ(login.error.code, GetParam().code) << login.error.report;
    // No HTTP answer was read in any of the three cases, so there is no status to report, not even
    // when the peer did send bytes.
    EXPECT_EQ(login.error.http_status, 0);
    EXPECT_NE(login.error.report.find(GetParam().in_report), std::string::npos) << login.error.report;
    EXPECT_FALSE(rt::stats().is_logged_in());
}

// The expected texts stop before the port, which is a different free one in each run.
INSTANTIATE_TEST_SUITE_P(Table, StatsClientPeers,
                         testing::Values(TransportCase{"NeverAccepted", RawServer::Mode::never_accept, "timeout",
                                                       "no connection to http://127.0.0.1:"},
                                         TransportCase{"SilentAfterTheRequest", RawServer::Mode::silent, "timeout",
                                                       "no answer from http://127.0.0.1:"},
                                         TransportCase{"NotHttp", RawServer::Mode::not_http, "bad_answer",
                                                       "not HTTP the client can read"}),
                         [](const testing::TestParamInfo<TransportCase>& p) { return std::string(p.param.name); });

TEST_F(StatsClientTest, TheServicesOwnRateLimitEndsInTheErrorCallback) {
    StatsServer server(ServerOptions::ticket_rate({0.001, 1}));  // one request with a ticket, then 429
    start(server.url());
    log_in();
    Statistics first, second;
    rt::stats().get_player_statistics({"level"}, first.on_result(), first.on_error());
    ASSERT_TRUE(game.run_until([&] { return first.answered; }));
    // The login before it did not use up the single request allowed, because that limit applies to
    // requests made with a ticket.
    EXPECT_FALSE(first.failed) << first.error.report;
    rt::stats().get_player_statistics({"level"}, second.on_result(), second.on_error());
    ASSERT_TRUE(game.run_until([&] { return second.answered; }));
    EXPECT_EQ(second.error.code, "rate_limited");
    EXPECT_EQ(second.error.http_status, 429);
    // Only the sign is checked; how long the service asks the client to wait follows from its
    // limit and the time gone by.
    EXPECT_GT(second.error.retry_after_seconds, 0);
    EXPECT_NE(second.error.report.find("retry after"), std::string::npos) << second.error.report;
    EXPECT_TRUE(rt::stats().is_logged_in()) << "a refusal for now is no end of the session";
}

TEST_F(StatsClientTest, ARefusedConnectionEndsInTheErrorCallback) {
    start("http://127.0.0.1:" + std::to_string(closed_port()));
    Login login;
    rt::stats().login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    ASSERT_TRUE(game.run_until([&] { return login.answered; }));
    // A refused connection has a code of its own and is not reported as a timeout, so the caller
    // can tell an absent service from a slow one.
    EXPECT_EQ(login.error.code, "cannot_connect");
    EXPECT_NE(login.error.report.find("cannot connect to http://127.0.0.1:"), std::string::npos) << login.error.report;
}

TEST_F(StatsClientTest, AnAnswerLongerThanTheLimitIsABadAnswer) {
    StatsServer server;
    // Set before `start`, so that it already applies to the login, the first answer the client
    // gets.
    game.stats.http.max_answer_bytes = 64;  // a login answer is longer
    start(server.url());
    Login login;
    rt::stats().login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    ASSERT_TRUE(game.run_until([&] { return login.answered; }));
    EXPECT_EQ(login.error.code, "bad_answer");
    EXPECT_NE(login.error.report.find("longer than 64 bytes"), std::string::npos) << login.error.report;
}

TEST_F(StatsClientTest, ATicketIsNeverInAReport) {
    StatsServer server;
    start(server.url());
    Login login;
    rt::stats().login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    ASSERT_TRUE(game.run_until([&] { return login.answered; }));
    // Put in place after the login, which has to succeed to give a ticket to look for.
    server.fault(get, Fault::error(500, "internal_error", "the service failed"));
    Statistics read;
    rt::stats().get_player_statistics({"level"}, read.on_result(), read.on_error());
    ASSERT_TRUE(game.run_until([&] { return read.answered; }));
    // Searching for an empty string succeeds at position 0, so the check below says something
    // about a ticket only if there is one.
    ASSERT_FALSE(login.result.session_ticket.empty());
    EXPECT_EQ(read.error.report.find(login.result.session_ticket), std::string::npos);
}

// --- Without a server ------------------------------------------------------------------------------

TEST(StatsClientScripted, UpdatesGoOutOneAtATimeInTheOrderAsked) {
    OnlineGame game;
    auto transport = std::make_unique<rt::ScriptedStatsTransport>();
    // The engine takes over the transport further down; this reference stays usable as long as the
    // engine keeps it.
    rt::ScriptedStatsTransport& service = *transport;
    // Answers are held back until `release`, so the test decides when and in which order they
    // arrive.
    service.hold = true;
    // Gives a login answer for the login path and an empty list for everything else; the test is
    // about the order of calls and not about values.
    service.answer = [](const rt::StatsCall& call) {
        using Answer = rt::ScriptedStatsTransport::Answer;
        if (call.path == "/v1/login") return Answer::of(200, R"({"player_id":"0000000000000001","session_ticket":"t"})");
        return Answer::of(200, R"({"statistics":[]})");
    };
    game.stats_transport = std::move(transport);
    game.content().scene(0, "empty", empty_scene);
    ASSERT_TRUE(game.start(0));
    Login login;
    rt::stats().login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    // Releasing only makes the answer available; the frame after it delivers it.
    service.release();
    game.frames(1);
    ASSERT_TRUE(rt::stats().is_logged_in());

    // Collects the values in the order in which their updates were answered.
    std::vector<int> done;
    for (int value : {4, 5}) {
        rt::stats().update_player_statistics(
            {{"level", value}}, [&done, value](const std::vector<rt::StatisticValue>&) { done.push_back(value); }, nullptr);
    }
    Statistics read;
    rt::stats().get_player_statistics({"level"}, read.on_result(), read.on_error());
    // The read goes out at once beside the first update; the second update waits for the first.
    ASSERT_EQ(service.calls.size(), 3u);
    // Call 0 was the login, so the first update is call 1 and the read call 2, although the read
    // was asked for after both updates.
    EXPECT_EQ(service.calls[1].body, R"({"statistics":[{"name":"level","value":4}]})");
    EXPECT_EQ(service.calls[2].path, "/v1/statistics/get");
    game.frames(5);
    // Frames alone do not send the second update, however many pass; it takes the answer to the
    // first.
    EXPECT_EQ(service.calls.size(), 3u);
    // The numbers count the calls still held: 0 is the first update, 1 the read. The login is no
    // longer among them.
    service.release({1, 0});  // the read is answered first
    game.frames(1);
    // The answer to the first update lets the second one go within the same frame.
    ASSERT_EQ(service.calls.size(), 4u);
    EXPECT_EQ(service.calls[3].body, R"({"statistics":[{"name":"level","value":5}]})");
    EXPECT_TRUE(read.answered);
    service.release();
    game.frames(1);
    EXPECT_EQ(done, (std::vector<int>{4, 5}));
    // Nothing is left over, neither on its way nor waiting in the queue of updates.
    EXPECT_EQ(rt::stats().requests_pending(), 0u);
}

TEST(StatsClientScripted, OfflineEveryRequestFailsAtTheNextPollAndNothingIsSent) {
    OnlineGame game;
    game.content().scene(0, "empty", empty_scene);
    ASSERT_TRUE(game.start(0));  // no address: offline
    EXPECT_TRUE(rt::stats().offline());
    Login login;
    rt::stats().login_with_custom_id(login_as("device-a"), login.on_result(), login.on_error());
    // Even a failure known from the start is not reported inside the call; callers can rely on
    // their callback running later.
    EXPECT_FALSE(login.answered);
    game.frames(1);
    ASSERT_TRUE(login.answered);
    EXPECT_EQ(login.error.code, "offline");
    EXPECT_FALSE(rt::stats().is_logged_in());
}

// --- Identity and addresses ------------------------------------------------------------------------

TEST(DeviceId, IsAHashOfTheMachinesIdTheSameEveryTimeAndNeverTheIdItself) {
    test::TempDir dir;
    const auto machine = dir.path() / "machine-id";
    test::write_file(machine, "0123456789abcdef0123456789abcdef\n");
    // The candidates are tried in turn: the first file does not exist and is passed over for the
    // second.
    const std::string id = rt::make_device_id({dir.path() / "missing", machine}, {});
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The machine's id is these sixteen characters twice over, so looking for one half also
    // catches an id that was only partly carried over.
    EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos);
    // The missing file is left out of the list this time and the result is the same: the id
    // depends on the content read and not on the places tried.
    EXPECT_EQ(rt::make_device_id({machine}, {}), id) << "a reinstall on the same machine";
    test::write_file(machine, "fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(rt::make_device_id({machine}, {}), id) << "another machine";
}

TEST(DeviceId, WithoutAMachineIdARandomOneIsKeptInTheDataFolder) {
    test::TempDir dir;
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    // The folder "data" does not exist yet either, so it has to be created along with the file.
    const auto kept = dir.path() / "data" / "device-id";
    const std::string first = rt::make_device_id({dir.path() / "missing"}, kept);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(rt::make_device_id({dir.path() / "missing"}, kept), first);
    // With no place to keep it, a new random id is made on each call, so this one differs from the
    // id kept above.
    EXPECT_NE(rt::make_device_id({dir.path() / "missing"}, {}), first);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "no readable machine id"));
    // There is no OnlineGame in this test to switch the output back on, so it is done by hand for
    // the tests that follow.
    rt::set_log_to_stderr(true);
}

TEST(StatsSettings, TitlesAndAddresses) {
    // Four letters or digits in either case; the bad ones are empty, too short, too long, or have
    // the right length with a hyphen or a space in it.
    for (const char* good : {"RFBL", "ab12"}) EXPECT_TRUE(rt::valid_stats_title(good)) << good;
    for (const char* bad : {"", "RFB", "RFBLX", "RF-L", "RF L"}) EXPECT_FALSE(rt::valid_stats_title(bad)) << bad;
    std::string problem;
    for (const char* good : {"http://127.0.0.1:8080", "https://stats.example.org", "https://example.org/riffball/"})
        EXPECT_TRUE(rt::valid_stats_url(good, problem)) << good << ": " << problem;
    // In turn: nothing at all, no scheme, another scheme, no host, a port without a host, a space
    // in the host, and a query. A path, as in the last good address, is allowed.
    for (const char* bad : {"", "127.0.0.1:8080", "ftp://example.org", "http://", "http://:80", "http://a b",
                            "http://example.org/?x=1"})
        EXPECT_FALSE(rt::valid_stats_url(bad, problem)) << bad;
}

}  // namespace
}  // namespace online_test
