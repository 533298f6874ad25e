// A scripted statistics service, for tests that need no server: the test answers each call
// itself, and sees every call that was sent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/online/stats_client.h"

namespace rt {

class ScriptedStatsTransport final : public StatsTransport {
public:
    struct Answer {
        int status = 200;
        std::string body;  // JSON text, or anything else to test garbage
        int retry_after_seconds = 0;
        std::string failure_code;  // not empty: no answer came ("cannot_connect", "timeout", ...)
        std::string failure;

        static Answer of(int status, std::string body) {
            Answer a;
            a.status = status;
            a.body = std::move(body);
            return a;
        }
    };

    /// Answers a call; without one every call ends as a refused connection.
    std::function<Answer(const StatsCall&)> answer;
    /// While set, calls stay in flight; `release` lets them be answered at the next collect.
    bool hold = false;
    /// Every call sent, in order.
    std::vector<StatsCall> calls;

    /// Answers the calls held so far at the next collect, in the order given by `order` (indices
    /// into the held calls; empty: the order they were sent in).
    void release(std::vector<size_t> order = {});

    void send(StatsCall call) override;
    void collect(std::vector<StatsReply>& done) override;
    size_t in_flight() const override { return waiting_.size(); }
    std::string where() const override { return "the scripted statistics service"; }
    void wait(std::chrono::milliseconds) override {}

private:
    std::vector<StatsCall> waiting_;
    std::vector<StatsCall> released_;
};

}  // namespace rt
