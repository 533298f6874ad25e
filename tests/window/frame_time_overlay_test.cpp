// The frame-time overlay's colour: against the scene's own target frame rate, else the
// display's, else a headset's 90 Hz.
#include <gtest/gtest.h>

#include "runtime/window/desktop_loop.h"

namespace {

using rt::FrameTimeBand;

// Chains two functions: target_frame_ms turns the scene's and the display's rates into a time to
// aim at, and frame_time_band sorts a measured frame against that time. The table runs both
// together, and the last checks look at target_frame_ms alone.
TEST(FrameTimeOverlay, TheBarIsColouredAgainstTheFrameTimeAimedAt) {
    struct Case {
        const char* what;
        int target_frame_rate;  // the scene's; 0 or less for none
        int refresh_rate;       // the display's; 0 when unknown
        float frame_ms;
        FrameTimeBand band;
    };
    // As multiples of the target, 25.0 against 16.67 is 1.5 and still a little late, while 16.7
    // against 11.11 is 1.503 and late, so these rows close in on the limit from both sides.
    const Case cases[] = {
        {"the menus' 60 a second, met", 60, 0, 16.67f, FrameTimeBand::on_target},
        {"the menus' 60 a second, with the timer's jitter", 60, 144, 17.2f, FrameTimeBand::on_target},
        {"the menus' 60 a second, a little late", 60, 0, 19.0f, FrameTimeBand::a_little_late},
        {"the menus' 60 a second, half as long again", 60, 0, 25.0f, FrameTimeBand::a_little_late},
        {"the menus' 60 a second, missed", 60, 0, 33.4f, FrameTimeBand::late},
        {"no target: a 144 Hz display", -1, 144, 6.9f, FrameTimeBand::on_target},
        {"no target: a 144 Hz display, missed", 0, 144, 16.7f, FrameTimeBand::late},
        {"no target: a 60 Hz display", -1, 60, 16.7f, FrameTimeBand::on_target},
        {"no target, no display rate: 90 Hz", -1, 0, 11.1f, FrameTimeBand::on_target},
        {"no target, no display rate: 60 Hz is late for 90", -1, 0, 16.7f, FrameTimeBand::late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rt::frame_time_band(c.frame_ms, rt::target_frame_ms(c.target_frame_rate, c.refresh_rate)), c.band);
    }
    // The scene's rate wins over the display's: 16.67 ms here, not the 6.94 of 144 Hz.
    EXPECT_FLOAT_EQ(rt::target_frame_ms(60, 144), 1000.0f / 60);
    EXPECT_FLOAT_EQ(rt::target_frame_ms(0, 75), 1000.0f / 75);
    EXPECT_FLOAT_EQ(rt::target_frame_ms(-1, 0), 1000.0f / 90);
}

}  // namespace
