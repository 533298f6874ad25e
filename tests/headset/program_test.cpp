// The real program with --vr openxr: the loader's failure paths (no runtime, a broken manifest,
// a missing library, no headset) each end in one line and status 1; a session the runtime ends
// is status 0, a lost one status 1; the command line refuses what cannot go with the headset.
#include <sstream>

#include "runtime/vr/input_replay.h"
#include "tests/app/run_game.h"
#include "tests/headset/headset_fixture.h"

namespace {

using test::json;

// Empty lines are dropped, so the number of lines is the number of messages.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class HeadsetProgram : public test::HeadsetTest {
protected:
    // The game in the headset, on a fresh settings folder and no runtime but the one named.
    app_test::RunResult play(const std::string& manifest, std::vector<std::string> extra = {}) {
        // Window, data and settings all go to the fixture's display and temp folder. Scene 1 comes
        // up unless `extra` adds other options after these.
        std::vector<std::string> args{"--vr", "openxr", "--level-to-load", "1", "--window-size", "320x180", "--data-dir",
                                      (temp.path() / "data").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // Both XDG config variables point at this folder, so a runtime that the user has set
        // active in their own configuration is not picked up.
        std::filesystem::create_directories(temp.path() / "config");
        std::vector<std::string> add{"DISPLAY=" + display->name(), "XDG_CONFIG_HOME=" + (temp.path() / "config").string(),
                                     "XDG_CONFIG_DIRS=" + (temp.path() / "config").string(),
                                     "XDG_DATA_HOME=" + (temp.path() / "xdg").string()};
        // An empty manifest stands for no runtime at all, so the variable is left out instead of
        // being set to an empty text.
        if (!manifest.empty()) add.push_back("XR_RUNTIME_JSON=" + manifest);
        // script() sets this in the test's own environment. The name is also in the list handed to
        // run_game below, so the value is passed on explicitly.
        if (const char* s = std::getenv("RIFFBALL_TEST_XR_SCRIPT")) add.push_back(std::string("RIFFBALL_TEST_XR_SCRIPT=") + s);
        return app_test::run_game(args, temp.path(),
                                  {"DISPLAY", "XR_RUNTIME_JSON", "RIFFBALL_TEST_XR_SCRIPT", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                   "XDG_DATA_HOME", "XR_LOADER_DEBUG"},
                                  add);
    }
};

// Four ways to have no headset, each run through the real program. All must give the same kind of
// answer: status 1 and a single line that names the cause and the desktop alternative.
TEST_F(HeadsetProgram, WithoutARuntimeOrAHeadsetItSaysSoInOneLineAndExitsWithOne) {
    test::write_file(file("not_json.json"), "{\"file_format_version\": ");
    // Well-formed JSON this time, so the failure comes from the library it names and not from the
    // parsing.
    test::write_file(file("no_library.json"), R"({"file_format_version": "1.0.0",
        "runtime": {"name": "gone", "library_path": "./libnot_there.so"}})");
    // Matters only to the last case, the one whose manifest leads to the test runtime that reads
    // the script.
    script({{"headset", false}});
    struct Case {
        const char* what;
        std::string manifest;
        const char* says;
    };
    const Case cases[] = {
        {"no runtime installed", "", "no OpenXR runtime is installed and active"},
        {"a manifest that is not JSON", file("not_json.json").string(), "not_json.json) cannot be loaded"},
        {"a manifest naming a missing library", file("no_library.json").string(), "no_library.json) cannot be loaded"},
        {"no headset connected", RIFFBALL_TEST_XR_MANIFEST, "no headset is connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const app_test::RunResult r = play(c.manifest);
        EXPECT_EQ(r.exit_code, 1);
        const std::vector<std::string> lines = lines_of(r.err);
        // Fatal, because the checks below index lines[0].
        ASSERT_EQ(lines.size(), 1u) << r.err;
        // rfind with position 0 can match only at the start, so this tests the line's prefix.
        EXPECT_EQ(lines[0].rfind("riffball: cannot play in the headset: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("--vr desktop"), std::string::npos) << "says what to do instead: " << lines[0];
    }
}

// Follows one recording from the headset to a headless replay: the session ends by the runtime's
// wish, the file states its rate and pacing, and the replay is accepted only at that rate.
TEST_F(HeadsetProgram, ASessionTheRuntimeEndsIsAGoodRunAndItsRecordingSaysItWasPaced) {
    // The runtime asks the game to exit at frame 40. The rate of 120 is the value that must come
    // back out of the recording.
    script({{"refresh_rate", 120}, {"eye_size", {64, 64}}, {"frames", {{{"frame", 40}, {"exit", true}}}}});
    const auto recording = file("input.jsonl");
    const app_test::RunResult r = play(RIFFBALL_TEST_XR_MANIFEST, {"--record-input", recording.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Error lines begin with the program's name, so its absence means that the exit was not
    // reported as a failure.
    EXPECT_EQ(r.err.find("riffball:"), std::string::npos) << r.err;
    rt::RecordingClock clock;
    ASSERT_TRUE(rt::read_recording_clock(recording, clock));
    EXPECT_EQ(clock.frame_rate, 120);
    EXPECT_TRUE(clock.paced);
    // The replay must run at the rate it was made at.
    const app_test::RunResult other = app_test::run_game(
        {"--headless", "--seconds", "0.2", "--replay-input", recording.string(), "--data-dir", (temp.path() / "data").string()},
        temp.path());
    // Status 2 marks a command line the program refuses. The message has to name the option that
    // would make the replay work.
    EXPECT_EQ(other.exit_code, 2);
    EXPECT_NE(other.err.find("--frame-rate 120"), std::string::npos) << other.err;
    // The same replay with the rate given; nothing else differs, so the refusal above came from
    // the rate alone.
    const app_test::RunResult same = app_test::run_game({"--headless", "--seconds", "0.2", "--frame-rate", "120", "--replay-input",
                                                         recording.string(), "--data-dir", (temp.path() / "data").string()},
                                                        temp.path());
    EXPECT_EQ(same.exit_code, 0) << same.err;
}

TEST_F(HeadsetProgram, ALostSessionEndsTheGameWithOneAndSaysWhy) {
    // The instance is lost at frame 20, in the middle of play. In contrast to the requested exit
    // above, this must end with status 1 and a reason.
    script({{"eye_size", {64, 64}}, {"frames", {{{"frame", 20}, {"lose_instance", true}}}}});
    const app_test::RunResult r = play(RIFFBALL_TEST_XR_MANIFEST);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("riffball: the OpenXR runtime"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("away"), std::string::npos) << r.err;
}

TEST_F(HeadsetProgram, TheCommandLineRefusesWhatCannotGoWithTheHeadset) {
    // The first four rows pair the headset with an option it excludes: no window, automatic play,
    // replayed input, or a timed screenshot. The last gives --vr a value it does not know.
    const std::vector<std::vector<std::string>> refused{
        {"--vr", "openxr", "--headless"},
        {"--vr", "openxr", "--autoplay"},
        {"--vr", "openxr", "--replay-input", file("x.jsonl").string()},
        {"--vr", "openxr", "--seconds", "1", "--screenshot", file("x.png").string()},
        {"--vr", "headset"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.back());
        const app_test::RunResult r = app_test::run_game(args, temp.path());
        // Status 2 tells a refused command line from a headset that could not be used, which ends
        // with 1.
        EXPECT_EQ(r.exit_code, 2) << r.err;
        // The message must name --vr in every row, including those where the other option is the
        // one out of place.
        EXPECT_NE(r.err.find("--vr"), std::string::npos) << r.err;
    }
}

}  // namespace
