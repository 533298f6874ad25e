// The event stream tells how every attempt ends and every won level, whoever plays: a run of
// the autoplay bot, recorded, and the same input replayed with no bot at all write the same
// attempt_end and level_up lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/run_game.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The attempt_end and level_up lines of an event stream, as written.
std::vector<std::string> story(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const json j = json::parse(line, nullptr, false);
        const std::string event = j.is_discarded() ? "" : j.value("event", "");
        if (event == "attempt_end" || event == "level_up") out.push_back(line);
    }
    return out;
}

TEST(EventStory, AReplayWithoutTheBotTellsTheSameStoryAsTheBotsRun) {
    test::TempDir temp;
    const fs::path recording = temp.path() / "input.jsonl";
    auto run = [&](const std::string& name, std::vector<std::string> extra) {
        const fs::path data = temp.path() / (name + "_data");
        fs::create_directories(data);
        std::vector<std::string> args{"--headless", "--seconds", "75", "--level-to-load", "5", "--events",
                                      (temp.path() / (name + ".jsonl")).string(), "--data-dir", data.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return app_test::run_game(args, temp.path());
    };

    const app_test::RunResult played = run("played", {"--autoplay", "--record-input", recording.string()});
    ASSERT_EQ(played.exit_code, 0) << played.err;
    const std::vector<std::string> told = story(temp.path() / "played.jsonl");
    ASSERT_FALSE(told.empty()) << "an attempt lasts 30 s at most without bonus time";

    const app_test::RunResult replayed = run("replayed", {"--replay-input", recording.string()});
    ASSERT_EQ(replayed.exit_code, 0) << replayed.err;
    EXPECT_EQ(story(temp.path() / "replayed.jsonl"), told);

    // Each line has what tools read from it.
    for (const std::string& line : told) {
        SCOPED_TRACE(line);
        const json e = json::parse(line);
        if (e["event"] == "level_up") {
            EXPECT_TRUE(e.contains("level"));
            continue;
        }
        EXPECT_TRUE(e.contains("result") && e.contains("targets_lit") && e.contains("take") && e.contains("time"));
    }
}

}  // namespace
