// A window asked for at a size far past the display opens at the display's usable size, and
// says so, instead of opening off screen. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "runtime/base/log.h"
#include "runtime/window/window.h"
#include "tests/window/xvfb_display.h"

namespace {

TEST(WindowSize, ASizePastTheDisplayIsFittedToIt) {
    test::XvfbDisplay display;  // 640x480
    if (!display.ok()) GTEST_SKIP() << display.problem();
    ::setenv("DISPLAY", display.name().c_str(), 1);
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    {
        rt::Window window(rt::WindowSettings{.width = 16384, .height = 12000, .vsync = false});
        ASSERT_TRUE(window.ok()) << window.error();
        EXPECT_LE(window.width(), 640);
        EXPECT_LE(window.height(), 480);
        EXPECT_GE(window.width(), 64);
    }
    rt::set_log_to_stderr(true);
    EXPECT_TRUE(log.contains(rt::LogLevel::info, "16384x12000 is more than the display shows"));
}

}  // namespace
