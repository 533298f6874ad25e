// The riffball program without --headless: it needs a display, opens its window on one, reads
// the player's settings file, and runs like a headless run otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/window/xvfb_display.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int exit_code = -1;
    std::string err;
};

// Runs the game with `args` in this environment, less the display, XDG and HOME variables,
// plus `env`.
GameRun run_game(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& scratch) {
    const fs::path err_file = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        bool dropped = false;
        for (std::string_view name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "HOME="})
            dropped = dropped || v.substr(0, name.size()) == name;
        if (!dropped) env_text.emplace_back(v);
    }
    env_text.push_back("HOME=" + (scratch / "home").string());
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{RIFFBALL_BIN};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    GameRun r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, RIFFBALL_BIN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << RIFFBALL_BIN;
        return r;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::ifstream in(err_file);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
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
