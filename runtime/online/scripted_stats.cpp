/*
 * Stands in for a server by passing calls through two queues: send adds to waiting_, release moves
 * calls to released_, and collect turns those into replies.
 */
#include "runtime/online/scripted_stats.h"

#include <algorithm>

namespace rt {

void ScriptedStatsTransport::send(StatsCall call) {
    calls.push_back(call);
    waiting_.push_back(std::move(call));
}

void ScriptedStatsTransport::release(std::vector<size_t> order) {
    // An empty order is filled with every index, so all waiting calls go.
    if (order.empty()) {
        for (size_t i = 0; i < waiting_.size(); ++i) order.push_back(i);
    }
    std::vector<StatsCall> kept;
    // Copies, because an index may be listed twice; indices past the end are ignored. Calls not
    // listed stay waiting, in their old order.
    for (size_t i : order)
        if (i < waiting_.size()) released_.push_back(waiting_[i]);
    for (size_t i = 0; i < waiting_.size(); ++i)
        if (std::find(order.begin(), order.end(), i) == order.end()) kept.push_back(std::move(waiting_[i]));
    waiting_ = std::move(kept);
}

void ScriptedStatsTransport::collect(std::vector<StatsReply>& done) {
    if (!hold) release();
    for (const StatsCall& call : released_) {
        StatsReply reply;
        reply.id = call.id;
        if (!answer) {
            reply.failure_code = "cannot_connect";
            reply.failure = "cannot connect to the scripted statistics service";
        } else {
            Answer a = answer(call);
            // A failure code means no answer came, so the status is forced to 0.
            reply.status = a.failure_code.empty() ? a.status : 0;
            reply.body = std::move(a.body);
            reply.retry_after_seconds = a.retry_after_seconds;
            reply.failure_code = std::move(a.failure_code);
            reply.failure = std::move(a.failure);
        }
        done.push_back(std::move(reply));
    }
    released_.clear();
}

}  // namespace rt
