// The clock: how much game time a frame accounts for (display paced or not), and the fixed
// physics steps counted against it over long runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "runtime/time/clock.h"

namespace {

// Each true from next_physics_step uses up one owed step, so the loop drains the frame. Steps left
// undrained would be counted in a later frame.
int steps_in_frame(rt::Clock& clock) {
    int n = 0;
    while (clock.next_physics_step()) ++n;
    return n;
}

TEST(Clock, AFrameAccountsForItsRealTimeUnlessAHeadsetDisplayPacesIt) {
    struct Case {
        const char* what;
        bool display_paced;
        float max_frame_time;
        double elapsed;
        double accounted;
    };
    // The rows follow one rule: a paced frame is cut to max_frame_time, an unpaced one to the
    // larger of max_frame_time and unpaced_stall_limit. So 1/60 s becomes 0.0111 with a headset
    // but stays whole on a desktop, and a 2 s desktop stall gives 1/3 when that is the larger
    // limit.
    const Case cases[] = {
        {"headset frame at 90 Hz, the tethered headsets' limit", true, 0.0111f, 1.0 / 90, 0.0111f},
        {"headset frame at 60 Hz", true, 0.0111f, 1.0 / 60, 0.0111f},
        {"headset frame within the limit", true, 0.0111f, 0.005, 0.005},
        {"headset stall", true, 0.0111f, 0.5, 0.0111f},
        {"headset stall, the default limit", true, 1.0f / 3, 2.0, 1.0f / 3},
        {"desktop frame at 90 Hz", false, 0.0111f, 1.0 / 90, 1.0 / 90},
        {"desktop frame at 60 Hz", false, 0.0111f, 1.0 / 60, 1.0 / 60},
        {"slow machine at 30 frames a second", false, 0.0111f, 1.0 / 30, 1.0 / 30},
        {"slow machine at 12 frames a second", false, 0.0111f, 1.0 / 12, 1.0 / 12},
        {"desktop stall", false, 0.0111f, 2.0, rt::Clock::unpaced_stall_limit},
        {"desktop stall, the default limit above the stall limit", false, 1.0f / 3, 0.25, 0.25},
        {"desktop stall beyond the default limit", false, 1.0f / 3, 2.0, 1.0f / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (float scale : {1.0f, 0.5f, 0.0f}) {
            // A new clock for each scale, so after one frame game_time still equals frame_time.
            rt::Clock clock;
            clock.set_max_frame_time(c.max_frame_time);
            clock.set_time_scale(scale);
            clock.begin_frame(c.elapsed, c.display_paced);
            // 1/90 and 0.0111 differ by about 1e-5, far more than the tolerance, so a missing
            // clamp is caught even at 90 Hz.
            EXPECT_NEAR(clock.unscaled_frame_time(), c.accounted, 1e-7);
            EXPECT_NEAR(clock.frame_time(), c.accounted * scale, 1e-7);
            EXPECT_NEAR(clock.game_time(), c.accounted * scale, 1e-7);
            EXPECT_DOUBLE_EQ(clock.real_time(), c.elapsed) << "real time is never clamped";
        }
    }
    EXPECT_GT(rt::Clock::unpaced_stall_limit, 1.0 / 30) << "30 frames a second must keep real time";
}

TEST(Clock, PhysicsStepsStayExactOverLongRuns) {
    struct Case {
        const char* what;
        double frame_rate;
        double step;
        int per_frame_low, per_frame_high;  // steps every frame takes
        uint64_t frames;
        uint64_t steps;  // in all
    };
    constexpr uint64_t long_run = 1'000'000;  // over three hours at 90 frames a second
    // Whole ratios must give the same count in every frame, with no 0 and 2 pairs from rounding.
    // The last row has none: 1/60 over 0.0111 is about 1.5, so frames take 1 or 2 steps and the
    // total is rounded down.
    const Case cases[] = {
        {"a step of 1/90 s at 90 frames a second", 90, 1.0 / 90, 1, 1, long_run, long_run},
        {"three steps in every frame", 30, 1.0 / 90, 3, 3, long_run, 3 * long_run},
        {"two steps in every frame", 45, 1.0 / 90, 2, 2, long_run, 2 * long_run},
        {"a step every other frame", 180, 1.0 / 90, 0, 1, long_run, long_run / 2},
        {"a step of 1/60 s at 60 frames a second", 60, 1.0 / 60, 1, 1, long_run, long_run},
        {"the tethered headsets' step at 60 frames a second", 60, 0.0111f, 1, 2, long_run,
         static_cast<uint64_t>(std::floor(long_run / 60.0 / static_cast<double>(0.0111f)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Clock clock;
        // Well above every frame time in the table, so clamping cannot hide lost steps.
        clock.set_max_frame_time(1);
        clock.set_physics_step(c.step);
        uint64_t steps = 0;
        // Counted rather than checked on the spot, so a drift gives one failure instead of up to a
        // million.
        uint64_t off_frames = 0;
        for (uint64_t f = 0; f < c.frames; ++f) {
            clock.begin_frame(1.0 / c.frame_rate, false);
            const int n = steps_in_frame(clock);
            if (n < c.per_frame_low || n > c.per_frame_high) ++off_frames;
            steps += static_cast<uint64_t>(n);
        }
        EXPECT_EQ(off_frames, 0u);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(Clock, NoStepsWhileTimeIsFrozenAndTheStepOwedSurvivesAChangeOfStep) {
    rt::Clock clock;
    clock.set_max_frame_time(1);
    clock.set_physics_step(0.02);
    clock.set_time_scale(0);
    for (int i = 0; i < 100; ++i) {
        clock.begin_frame(0.05, false);
        EXPECT_EQ(steps_in_frame(clock), 0);
    }
    // The frozen frames passed 5 s of real time. Had that been owed, 250 steps of 0.02 s would
    // come out now instead of one.
    clock.set_time_scale(1);
    clock.begin_frame(0.03, false);
    EXPECT_EQ(steps_in_frame(clock), 1);  // 0.01 s left over
    clock.set_physics_step(0.005);
    // 0.01 s owed and 0.01 s new make 0.02 s, which is four steps of 0.005 s: the debt is kept as
    // time, not as a number of old steps.
    clock.begin_frame(0.01, false);
    EXPECT_EQ(steps_in_frame(clock), 4);  // the 0.01 s owed and this frame's
    clock.set_physics_step(-1);
    EXPECT_FLOAT_EQ(clock.physics_step(), 0.005f) << "a step that is not positive is ignored";
}

}  // namespace
