// The riffball program without --headless: it needs a display, opens its window on one, reads
// the player's settings file, and runs like a headless run otherwise.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/app/run_game.h"
#include "tests/window/xvfb_display.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

using GameRun = app_test::RunResult;

// Runs the game with `args` in this environment, less the display, XDG and HOME variables,
// plus `env`.
GameRun run_game(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& scratch) {
    std::vector<std::string> add{"HOME=" + (scratch / "home").string()};
    add.insert(add.end(), env.begin(), env.end());
    return app_test::run_game(args, scratch, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"},
                              add);
}

std::vector<int> loaded_scenes(const fs::path& events) {
    std::vector<int> out;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("event", "") == "scene_loaded") out.push_back(j.value("index", -1));
    }
    return out;
}

TEST(DesktopProgram, WithoutADisplayItSaysSoAndExitsTwo) {
    test::TempDir temp;
    const fs::path events = temp.path() / "events.jsonl";
    const GameRun r = run_game({"--seconds", "1", "--events", events.string(), "--data-dir", (temp.path() / "data").string()},
                           {}, temp.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(events)) << "a run took place";

    // Headless, the same run needs no display.
    const GameRun headless = run_game({"--headless", "--seconds", "1", "--events", events.string(), "--data-dir",
                                   (temp.path() / "data").string()},
                                  {}, temp.path());
    EXPECT_EQ(headless.exit_code, 0) << headless.err;
}

TEST(DesktopProgram, OnADisplayItPlaysInTheWindowWithThePlayersSettings) {
    struct Case {
        const char* what;
        const char* settings;     // the settings file, or null for none
        const char* complaint;    // what stderr must hold, or "" for nothing
    };
    const Case cases[] = {
        {"no settings file", nullptr, ""},
        {"a settings file", R"({"window_size": [320, 240], "vsync": false, "frame_time": true, "volume": 0.5})", ""},
        {"a bad settings file", R"({"window_size": [320, 240], "vsync": "maybe"})", "\"vsync\" must be true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::XvfbDisplay display;  // one run's window
        if (!display.ok()) GTEST_SKIP() << display.problem();
        test::TempDir temp;
        if (c.settings) test::write_file(temp.path() / "config" / "riffball" / "config", c.settings);
        const fs::path events = temp.path() / "events.jsonl";
        const GameRun r = run_game({"--seconds", "1", "--window-size", "320x240", "--events", events.string(), "--data-dir",
                                (temp.path() / "data").string()},
                               {"DISPLAY=" + display.name(), "XDG_CONFIG_HOME=" + (temp.path() / "config").string()},
                               temp.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (*c.complaint) {
            EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("using the default settings"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("riffball:"), std::string::npos) << r.err;
        }
        // Through the loading scene to the home scene, as a headless run goes.
        const std::vector<int> loaded = loaded_scenes(events);
        ASSERT_GE(loaded.size(), 2u);
        EXPECT_EQ(loaded[0], 0);
        EXPECT_EQ(loaded[1], 2);
    }
}

}  // namespace
