/*
 * Keeps delayed behaviour calls in a heap: scheduling stamps each with a due time and a serial,
 * and the frame's run pops and invokes those that have come due.
 */
#include "runtime/sequence/call_scheduler.h"

#include <algorithm>

#include "runtime/base/services.h"
#include "runtime/object/behaviour.h"

namespace rt {
namespace {
// Reversed on purpose: the std heap functions keep the greatest element in front, which here is
// the earliest due, then the lowest serial.
bool later(const auto& a, const auto& b) { return a.due != b.due ? a.due > b.due : a.serial > b.serial; }
}  // namespace

CallScheduler& calls() { return detail::require(detail::services().calls, "the call scheduler"); }

void CallScheduler::schedule(Behaviour& target, float delay, void (Behaviour::*operation)()) {
    pending_.push_back({now_ + std::max(0.0f, delay), serial_++, Ref<Behaviour>(&target), operation});
    std::push_heap(pending_.begin(), pending_.end(), [](const Call& a, const Call& b) { return later(a, b); });
}

void CallScheduler::run_due(double game_time) {
    now_ = game_time;
    const uint64_t serial_limit = serial_;
    auto cmp = [](const Call& a, const Call& b) { return later(a, b); };
    while (!pending_.empty() && pending_.front().due <= game_time + 1e-6 && pending_.front().serial < serial_limit) {
        std::pop_heap(pending_.begin(), pending_.end(), cmp);
        // Copied and popped before the call, since the operation may schedule more and reallocate
        // `pending_`.
        Call c = pending_.back();
        pending_.pop_back();
        if (Behaviour* b = c.target.get()) (b->*c.operation)();
    }
}

}  // namespace rt
