/*
 * Carries each request of the client from the call that asks it to its callback, through a few
 * queues. `ask` fails it into `ready_` when offline, parks an update behind the one in flight, or
 * passes it to `send`, which adds the ticket and id and keeps it in `in_flight_`. `poll` collects
 * replies, matches them by id, has `finish` turn each into a result or an error, then runs the
 * callbacks. The session is shared state: a login reply fills it, `log_out` or a refused ticket
 * empties it, and `send` reads it. There are no locks, so all of this must stay on one thread.
 */
#include "runtime/online/stats_client.h"

#include <algorithm>

#include "runtime/base/log.h"
#include "runtime/base/services.h"
#include "runtime/online/stats_json.h"

namespace rt {

// One request from the moment it is asked until its callback has run.
struct StatsClient::Pending {
    // Requests are owned through this base, so destruction must reach the typed result and
    // callback in the derived part.
    virtual ~Pending() = default;
    /// Reads a 2xx answer into the result; false with `problem` when it is not the service's.
    virtual bool read(const std::string& body, std::string& problem) = 0;
    virtual void deliver_result() = 0;

    const char* operation = "";  // what it does, for the report: "logging in"
    StatsCall call;
    // Cleared only for logins; `send` refuses the others without a live session.
    bool needs_ticket = true;
    bool is_update = false;
    // Promises `finish` that this is a `Request<LoginResult>`; its downcast rests on that.
    bool is_login = false;
    bool failed = false;
    StatsError error;
    StatsErrorCallback on_error;
};

namespace {

// Hides the answer's type behind `Pending`, so one queue can hold requests with different results.
template <class Result>
struct Request final : StatsClient::Pending {
    using Reader = bool (*)(const std::string&, Result&, std::string&);
    Reader reader = nullptr;
    // A reader that fails may leave this partly filled; `failed` then keeps it from being
    // delivered.
    Result result{};
    StatsResultCallback<Result> on_result;

    bool read(const std::string& body, std::string& problem) override { return reader(body, result, problem); }
    void deliver_result() override {
        if (on_result) on_result(result);
    }
};

// Builds a request for `ask`; its id and ticket stay unset until `send`. `operation` is kept as a
// bare pointer, so pass a literal or something else that outlives the request.
template <class Result>
std::unique_ptr<Request<Result>> make_request(const char* operation, const char* path, std::string body,
                                              typename Request<Result>::Reader reader,
                                              StatsResultCallback<Result> on_result, StatsErrorCallback on_error) {
    auto r = std::make_unique<Request<Result>>();
    r->operation = operation;
    r->call.path = path;
    r->call.body = std::move(body);
    r->reader = reader;
    r->on_result = std::move(on_result);
    r->on_error = std::move(on_error);
    return r;
}

// A text from outside, fit for one line of the log: control characters become spaces, and a
// hostile length is cut.
std::string one_line(std::string_view text, size_t limit = 300) {
    // Cutting first bounds the scan below: 1000 characters come out as 300 plus "...", 303 in all.
    std::string out(text.substr(0, limit));
    // Without the unsigned cast, bytes of UTF-8 text are negative where char is signed and would
    // be blanked too.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    if (text.size() > limit) out += "...";
    return out;
}

// Needs the error's other fields set first. A read without a session gives "statistics service:
// reading statistics failed: no session: log in first (not_logged_in)".
std::string report_of(const char* operation, const StatsError& e) {
    std::string report = cat("statistics service: ", operation, " failed: ", one_line(e.message), " (", one_line(e.code, 64));
    if (e.http_status != 0) report += cat(", HTTP ", e.http_status);
    report += ")";
    // Only the first 8 details reach the report; the error itself keeps them all.
    for (size_t i = 0; i < e.details.size() && i < 8; ++i)
        report += cat(i == 0 ? "; " : ", ", one_line(e.details[i].first, 100), ": ", one_line(e.details[i].second));
    if (e.retry_after_seconds > 0) report += cat("; retry after ", e.retry_after_seconds, " s");
    return report;
}

// A 204 passes here, but its empty body then fails in the reader and ends as "bad_answer".
bool is_success(int status) { return status >= 200 && status < 300; }

}  // namespace

// Plain ASCII ranges keep the answer independent of the locale: "AB12" passes, "ABC" and "AB-1" do
// not.
bool valid_stats_title(const std::string& title) {
    return title.size() == 4 && std::all_of(title.begin(), title.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// `title_id_` copies from the member because the parameter has been moved from by then; this
// relies on `identity_` being declared before it.
StatsClient::StatsClient(std::unique_ptr<StatsTransport> transport, StatsIdentity identity)
    : transport_(std::move(transport)), identity_(std::move(identity)), title_id_(identity_.title_id) {
    in_flight_.reserve(16);
    ready_.reserve(16);
    running_.reserve(16);
    replies_.reserve(16);
}

// Defined where `Pending` is complete, which destroying the queues needs. Requests still queued
// are dropped without running their callbacks.
StatsClient::~StatsClient() = default;

bool StatsClient::is_logged_in() const {
    return !ticket_.empty() && std::chrono::steady_clock::now() < ticket_expiry_;
}

const std::string& StatsClient::player_id() const {
    // The return is a reference, so the empty answer needs storage that outlives the call.
    static const std::string none;
    return is_logged_in() ? player_id_ : none;
}

// The expiry may stay, since an empty ticket alone reads as logged out. Requests in flight keep
// their own copy of the ticket, and a login still in flight sets a new session when it is
// answered.
void StatsClient::log_out() {
    ticket_.clear();
    player_id_.clear();
}

void StatsClient::login_with_custom_id(const LoginWithCustomIdRequest& request, StatsResultCallback<LoginResult> on_result,
                                       StatsErrorCallback on_error) {
    // The body is built now, so a later `set_title_id` does not change a login already asked.
    const std::string& title = request.title_id.empty() ? title_id_ : request.title_id;
    auto r = make_request<LoginResult>("logging in", "/v1/login", stats_json::login_body(title, request),
                                       stats_json::read_login, std::move(on_result), std::move(on_error));
    r->needs_ticket = false;
    r->is_login = true;
    ask(std::move(r));
}

void StatsClient::get_player_statistics(std::vector<std::string> names,
                                        StatsResultCallback<std::vector<StatisticValue>> on_result,
                                        StatsErrorCallback on_error) {
    ask(make_request<std::vector<StatisticValue>>("reading statistics", "/v1/statistics/get",
                                                  stats_json::statistics_get_body(names), stats_json::read_statistics,
                                                  std::move(on_result), std::move(on_error)));
}

void StatsClient::update_player_statistics(std::vector<StatisticUpdate> statistics,
                                           StatsResultCallback<std::vector<StatisticValue>> on_result,
                                           StatsErrorCallback on_error) {
    auto r = make_request<std::vector<StatisticValue>>("updating statistics", "/v1/statistics/update",
                                                       stats_json::statistics_update_body(statistics),
                                                       stats_json::read_statistics, std::move(on_result),
                                                       std::move(on_error));
    // Must be set before `ask`, which reads it to decide whether to queue.
    r->is_update = true;
    ask(std::move(r));
}

void StatsClient::get_leaderboard(const LeaderboardRequest& request,
                                  StatsResultCallback<std::vector<LeaderboardEntry>> on_result,
                                  StatsErrorCallback on_error) {
    ask(make_request<std::vector<LeaderboardEntry>>("reading a leaderboard", "/v1/leaderboard",
                                                    stats_json::leaderboard_body(request), stats_json::read_entries,
                                                    std::move(on_result), std::move(on_error)));
}

void StatsClient::get_leaderboard_around_player(const LeaderboardAroundPlayerRequest& request,
                                                StatsResultCallback<std::vector<LeaderboardEntry>> on_result,
                                                StatsErrorCallback on_error) {
    ask(make_request<std::vector<LeaderboardEntry>>("reading the leaderboard around the player",
                                                    "/v1/leaderboard/around",
                                                    stats_json::leaderboard_around_body(request),
                                                    stats_json::read_entries, std::move(on_result),
                                                    std::move(on_error)));
}

void StatsClient::ask(std::unique_ptr<Pending> request) {
    if (!transport_) {
        fail_later(std::move(request), "offline", "the game is offline: nothing is sent to the statistics service");
        return;
    }
    // Two updates in flight together could arrive swapped and leave the older value stored. Reads
    // do not queue here, so one asked after a waiting update can be answered with the value from
    // before it.
    if (request->is_update && update_in_flight_) {
        waiting_updates_.push_back(std::move(request));
        return;
    }
    send(std::move(request));
}

void StatsClient::send(std::unique_ptr<Pending> request) {
    if (request->needs_ticket) {
        // Checked on sending and not on asking, because an update may have waited while the
        // session ended.
        if (!is_logged_in()) {
            fail_later(std::move(request), "not_logged_in", "no session: log in first");
            return;
        }
        request->call.ticket = ticket_;  // the session's ticket when it goes out
    }
    request->call.id = next_id_++;
    // Set only past the session check: a refused update gets no reply, so nothing would clear the
    // flag and later updates would wait forever.
    if (request->is_update) update_in_flight_ = true;
    // The request keeps its own copy of the call: the id finds it again and `finish` compares the
    // ticket.
    transport_->send(request->call);
    in_flight_.push_back(std::move(request));
}

// Queues the failure for `poll`, so the error callback does not run inside the call that asked.
void StatsClient::fail_later(std::unique_ptr<Pending> request, std::string code, std::string message) {
    request->failed = true;
    request->error.code = std::move(code);
    request->error.message = std::move(message);
    request->error.report = report_of(request->operation, request->error);
    ready_.push_back(std::move(request));
}

// Settles a request without running its callback. A 401 ends the session only while the refused
// ticket is still the current one, so a late answer to an old ticket cannot drop a newer login.
void StatsClient::finish(Pending& request, const StatsReply& reply) {
    StatsError& e = request.error;
    std::string problem;
    if (!reply.failure_code.empty()) {
        request.failed = true;
        e.code = reply.failure_code;
        e.message = reply.failure;
    } else if (is_success(reply.status)) {
        // A login answered 200 with `{}` fails here with "'player_id' is missing" as the problem.
        if (!request.read(reply.body, problem)) {
            request.failed = true;
            e.http_status = reply.status;
            e.code = "bad_answer";
            e.message = "the answer is not the statistics service's: " + problem;
        }
    } else {
        request.failed = true;
        e.http_status = reply.status;
        e.retry_after_seconds = reply.retry_after_seconds;
        // `read_error` leaves the error untouched when it fails, so a 502 with an HTML page keeps
        // its status and becomes "bad_answer".
        if (!stats_json::read_error(reply.body, e)) {
            e.code = "bad_answer";
            e.message = cat("the service answered HTTP ", reply.status, " without its error body");
        }
        // A ticket the service refuses is no session any more: the next request logs in again.
        if (reply.status == 401 && !request.call.ticket.empty() && request.call.ticket == ticket_) log_out();
    }
    // Returning here also leaves an earlier session in place when a new login fails.
    if (request.failed) {
        e.report = report_of(request.operation, e);
        return;
    }
    if (request.is_login) {
        // Copied and not moved out, because `on_result` is still to receive this result.
        const auto& login = static_cast<Request<LoginResult>&>(request).result;
        player_id_ = login.player_id;
        ticket_ = login.session_ticket;
        // A lifetime the service does not give is taken as the longest: the service's 401 ends it.
        ticket_expiry_ = login.ticket_expires_in_seconds > 0
                             ? std::chrono::steady_clock::now() + std::chrono::seconds(login.ticket_expires_in_seconds)
                             : std::chrono::steady_clock::time_point::max();
    }
}

void StatsClient::collect_replies() {
    // `collect` appends, so old replies must go first; the buffer stays for reuse.
    replies_.clear();
    transport_->collect(replies_);
    for (const StatsReply& reply : replies_) {
        const auto it = std::find_if(in_flight_.begin(), in_flight_.end(),
                                     [&](const auto& p) { return p->call.id == reply.id; });
        // A reply whose request is no longer in flight, such as a second one for the same id, is
        // ignored.
        if (it == in_flight_.end()) continue;
        // Taken out before anything else, since `send` below may grow `in_flight_` and invalidate
        // the iterator.
        std::unique_ptr<Pending> request = std::move(*it);
        in_flight_.erase(it);
        finish(*request, reply);
        const bool was_update = request->is_update;
        ready_.push_back(std::move(request));
        if (was_update) {
            update_in_flight_ = false;
            // A loop, because `send` may fail an update at once without setting the flag. If a 401
            // ended the session with three updates waiting, all three land in `ready_` as
            // "not_logged_in", in order.
            while (!update_in_flight_ && !waiting_updates_.empty()) {
                std::unique_ptr<Pending> next = std::move(waiting_updates_.front());
                waiting_updates_.pop_front();
                send(std::move(next));
            }
        }
    }
}

void StatsClient::poll() {
    // `waiting_updates_` needs no check: it holds something only while an update is in flight.
    if (in_flight_.empty() && ready_.empty()) return;
    // Offline, `in_flight_` stays empty, so the null transport is not touched.
    if (!in_flight_.empty()) collect_replies();
    if (wait_most_.count() > 0) {
        const auto give_up = std::chrono::steady_clock::now() + wait_most_;
        // Updates released by a reply are waited for as well. Requests unanswered at the deadline
        // stay in flight for later polls.
        while (!in_flight_.empty() && std::chrono::steady_clock::now() < give_up) {
            transport_->wait(std::chrono::milliseconds(20));
            collect_replies();
        }
    }
    // Requests asked by these callbacks are answered at a later poll.
    running_.swap(ready_);
    // An `ask` inside a callback may append to `ready_`; walking a separate list keeps the
    // iterators valid.
    for (const auto& request : running_) {
        if (request->failed) {
            if (request->on_error) request->on_error(request->error);
        } else {
            request->deliver_result();
        }
    }
    // The next swap hands this list to `ready_`, so leftovers would be delivered twice.
    running_.clear();
}

// Inside a callback its own request still counts, since `running_` is cleared after the whole
// round.
size_t StatsClient::requests_pending() const {
    return in_flight_.size() + waiting_updates_.size() + ready_.size() + running_.size();
}

StatsClient& stats() { return detail::require(detail::services().stats, "the statistics client"); }

const std::string& device_unique_identifier() { return stats().identity().device_id; }

}  // namespace rt
