// Scheduled calls: a behaviour's operation run once after a delay of game time.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/handle.h"

namespace rt {

class Behaviour;

class CallScheduler {
public:
    CallScheduler() { pending_.reserve(128); }

    /// Calls `operation` on `target` at the first scheduled-call step at which `delay` seconds
    /// of game time have passed (this frame's, for a delay of 0 asked before that step).
    /// Dropped if the target is destroyed first.
    void schedule(Behaviour& target, float delay, void (Behaviour::*operation)());
    /// Frame start: delays given from now on count from `game_time`.
    void begin_frame(double game_time) { now_ = game_time; }
    /// Runs the calls that are due at `game_time`, in order of due time, then of scheduling.
    /// Calls scheduled while running wait for a later frame.
    void run_due(double game_time);
    size_t pending_count() const { return pending_.size(); }

private:
    struct Call {
        double due;
        uint64_t serial;
        Ref<Behaviour> target;
        void (Behaviour::*operation)();
    };
    std::vector<Call> pending_;  // min-heap on (due, serial)
    uint64_t serial_ = 0;
    double now_ = 0;
};

/// The running engine's call scheduler.
CallScheduler& calls();

}  // namespace rt
