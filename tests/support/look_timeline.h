// Test support: how something looks over time, as the frames at which its look changed.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "runtime/time/clock.h"
#include "tests/support/test_engine.h"

namespace test {

using Timeline = std::vector<std::pair<int, std::string>>;  // (ms since the watch began, look)

/// Runs frames for `seconds` and notes `look()` at the start and at every frame it changed.
template <class Look>
Timeline watch(EngineHarness& h, double seconds, Look look) {
    const double t0 = rt::time().game_time();
    Timeline out{{0, look()}};
    while (rt::time().game_time() - t0 < seconds - 1e-6) {
        h.frames(1);
        std::string now = look();
        if (now != out.back().second)
            out.emplace_back(static_cast<int>(std::lround((rt::time().game_time() - t0) * 1000)), std::move(now));
    }
    return out;
}

}  // namespace test
