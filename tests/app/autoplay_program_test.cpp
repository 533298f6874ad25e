// riffball --headless --autoplay as a child process: it plays from launch, on a fresh data folder,
// and its event stream tells every attempt and every won level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tests/app/run_game.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using app_test::read_text;
using app_test::run_game;
using ProgramRun = app_test::RunResult;

// Plays the game headless in a child process and judges it by the files it leaves: the event
// stream, one JSON object a line, and the data folder. `autoplay` points the child at both inside
// the fixture's temporary folder, and `events_named` then picks the events of one kind in file
// order. The checks on attempts and levels rely on that order.
std::vector<json> events_named(const fs::path& file, const std::string& name) {
    std::vector<json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a line that isn't JSON parses to a discarded value and is skipped
        // instead of ending the test.
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("event", "") == name) out.push_back(std::move(j));
    }
    return out;
}

class AutoplayProgram : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(data_dir()); }
    fs::path data_dir() const { return temp.path() / "data"; }
    fs::path events_file() const { return temp.path() / "out.jsonl"; }
    // Blocks until the child ends, so the event file can be read right after. `seconds` is passed
    // on as text, and the `extra` flags come after the fixed ones.
    ProgramRun autoplay(const std::string& seconds, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--headless", "--autoplay", "--seconds", seconds, "--events",
                                      events_file().string(), "--data-dir", data_dir().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_game(args, temp.path());
    }
    test::TempDir temp;
};

TEST_F(AutoplayProgram, PlaysFromLaunchAndWinsALevelInFiveMinutes) {
    // The first stage from a fresh start has 30 s an attempt; the bot wins about half of those.
    const ProgramRun r = autoplay("300");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const std::vector<json> ends = events_named(events_file(), "attempt_end");
    ASSERT_FALSE(ends.empty());
    // `takes_since_win` counts the attempts already seen at the current level, so the next event
    // must carry one more.
    int takes_since_win = 0, wins = 0;
    double last_time = 0;
    for (const json& e : ends) {
        SCOPED_TRACE(e.dump());
        const std::string result = e.at("result").get<std::string>();
        EXPECT_TRUE(result == "won" || result == "lost_time" || result == "lost_reset_zone");
        const int lit = e.at("targets_lit").get<int>();
        EXPECT_GE(lit, 0);
        EXPECT_LE(lit, 13);
        if (result == "won") {
            EXPECT_EQ(lit, 13);
        }
        // Takes count the attempts at one level: 1, 2, ... and back to 1 after a win.
        EXPECT_EQ(e.at("take").get<int>(), takes_since_win + 1);
        // For lost, lost, won, lost the counter goes 0, 1, 2, 0 before each event, so the takes
        // must read 1, 2, 3, 1.
        takes_since_win = result == "won" ? 0 : takes_since_win + 1;
        wins += result == "won";
        // Strictly greater: two attempts can't end at the same moment, and the first can't end at
        // 0.
        EXPECT_GT(e.at("time").get<double>(), last_time);
        last_time = e.at("time").get<double>();
        EXPECT_LE(last_time, 300.0);
    }
    ASSERT_GE(wins, 1) << "no level won";

    const std::vector<json> ups = events_named(events_file(), "level_up");
    // One level_up for each won attempt. The size must match before the loop, which expects the
    // levels to climb by one from 1: two wins give 1, then 2.
    ASSERT_EQ(static_cast<int>(ups.size()), wins);
    for (size_t i = 0; i < ups.size(); ++i) EXPECT_EQ(ups[i].at("level"), static_cast<int>(i) + 1);

    // The won levels are saved progress: the platform remembers the first milestone.
    const ProgramRun listed = run_game({"--achievements", "--data-dir", data_dir().string()}, temp.path());
    // A second process reads the same data folder, so the achievement can only come from what the
    // first one stored there.
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("level_1_complete\n"), std::string::npos) << listed.out;
}

TEST_F(AutoplayProgram, TheRandomBotReportsTheSameWayAndHelpNamesTheFlags) {
    const ProgramRun r = autoplay("50", {"--autoplay-random", "--autoplay-seed", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<json> ends = events_named(events_file(), "attempt_end");
    ASSERT_FALSE(ends.empty()) << "an attempt lasts 30 s at most without bonus time";
    for (const json& e : ends) {
        // Only the presence of the fields is checked, not a win, since random play may lose every
        // attempt.
        EXPECT_TRUE(e.contains("result") && e.contains("targets_lit") && e.contains("take") && e.contains("time"))
            << e.dump();
    }

    const ProgramRun help = run_game({"--help"}, temp.path());
    ASSERT_EQ(help.exit_code, 0);
    for (const char* flag : {"--autoplay", "--autoplay-random", "--autoplay-seed"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << "--help does not mention " << flag;
    // A seed that isn't a number must end the program with exit code 2 and an error that names the
    // flag.
    const ProgramRun bad = run_game({"--autoplay-seed", "many"}, temp.path());
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("--autoplay-seed"), std::string::npos) << bad.err;
}

}  // namespace
