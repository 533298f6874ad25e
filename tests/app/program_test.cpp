// The riffball program run as a child process: its command line, the headless run and its event
// stream, and how it stops on content it cannot use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <string>
#include <vector>

#include "tests/app/run_game.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using app_test::read_text;
using app_test::run_game;
using app_test::RunResult;

// Blank lines are skipped. A line that does not parse fails the test through a non-fatal EXPECT
// and is left out, so the caller still gets the rest in file order. A file that cannot be opened
// gives an empty vector, which is why callers assert on the size before they index or call back().
std::vector<json> read_events(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // The false turns exceptions off: a bad line comes back as a discarded value to check for,
        // not as a throw that would end the test.
        json j = json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "not a JSON line: " << line;
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

// Keeps the order of the stream, so element 0 is the first scene that loaded. value() falls back
// to "" when an object has no "event" key, but it throws on a line that is not a JSON object.
std::vector<json> scene_loads(const std::vector<json>& events) {
    std::vector<json> out;
    for (const json& e : events)
        if (e.value("event", "") == "scene_loaded") out.push_back(e);
    return out;
}

// One test's folders: scratch space for the program's output, an empty data folder and the
// event stream's file.
class ProgramTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so temp and these folders belong to one test.
    // Runs within a test share them, and a test that needs a first-launch state again must empty
    // data_dir() itself.
    void SetUp() override { fs::create_directories(data_dir()); }
    fs::path scratch() const { return temp.path(); }
    fs::path data_dir() const { return temp.path() / "data"; }
    fs::path events_file() const { return temp.path() / "events.jsonl"; }
    // Standard output and error also land in scratch(). A later run overwrites those files, but an
    // earlier RunResult keeps its own copy of the text.
    RunResult run(std::vector<std::string> args) { return run_game(args, scratch()); }
    // A headless run of `seconds` on the simulated clock, writing the event stream.
    RunResult run_headless(const std::string& seconds, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--headless", "--seconds", seconds, "--events", events_file().string(),
                                      "--data-dir", data_dir().string()};
        // Appended last, so a test's own flags follow the standard ones on the command line.
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    test::TempDir temp;
};

// --- The command line ---

TEST_F(ProgramTest, HelpAndVersionPrintToStdoutAndExitZero) {
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: riffball"), std::string::npos) << help.out;
    // Looks for each flag's name anywhere in the help text, so the wording and layout may change
    // freely but a flag may not drop out.
    for (const char* flag : {"--headless", "--seconds", "--frame-rate", "--events", "--level-to-load", "--data-dir",
                             "--content", "--headset-type", "--hand", "--record-input", "--replay-input", "--version"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << "--help does not mention " << flag;
    EXPECT_EQ(help.err, "");

    const RunResult version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Compares the whole output, newline included, so one extra line on stdout would fail. The
    // std::string is needed for + to join the pieces.
    EXPECT_EQ(version.out, std::string("riffball ") + RIFFBALL_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(ProgramTest, HelpDoesNotStartTheGame) {
    // The flags before --help make a valid one-second run on their own, so a missing events file
    // shows that --help wins even when it comes last.
    const RunResult r = run_headless("1", {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(fs::exists(events_file())) << "a run took place";
}

// One bad command line: args go after a set of good flags, and named is then searched for in
// stderr.
struct BadArgs {
    std::vector<std::string> args;
    const char* named;  // what the message must name
};

TEST_F(ProgramTest, ABadCommandLinePrintsUsageToStderrAndExitsTwo) {
    // Covers unknown flags, values that are not numbers, trailing text as in "2s", values out of
    // range, missing values and two flags that clash. The range cases pin the edges: a frame rate
    // of 0 is refused, and so is a level of -1 or 2.5.
    const BadArgs cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"--seconds", "abc"}, "--seconds"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--seconds", "2s"}, "--seconds"},
        {{"--seconds", "inf"}, "--seconds"},
        {{"--frame-rate", "0"}, "--frame-rate"},
        {{"--frame-rate", "fast"}, "--frame-rate"},
        {{"--level-to-load", "-1"}, "--level-to-load"},
        {{"--level-to-load", "2.5"}, "--level-to-load"},
        {{"--seconds"}, "--seconds"},
        {{"--frame-rate"}, "--frame-rate"},
        {{"--level-to-load"}, "--level-to-load"},
        {{"--events"}, "--events"},
        {{"--data-dir"}, "--data-dir"},
        {{"--content"}, "--content"},
        {{"--headset-type", "-1"}, "--headset-type"},
        {{"--headset-type", "4096.5"}, "--headset-type"},
        {{"--headset-type", "quest"}, "--headset-type"},
        {{"--headset-type"}, "--headset-type"},
        {{"--hand", "both"}, "--hand"},
        {{"--hand", "Left"}, "--hand"},
        {{"--hand"}, "--hand"},
        {{"--record-input"}, "--record-input"},
        {{"--replay-input"}, "--replay-input"},
        {{"--record-input", "input.jsonl", "--replay-input", "input.jsonl"}, "same file"},
    };
    for (const BadArgs& c : cases) {
        // Joined only for the failure trace, so a failed check tells which command line it belongs
        // to.
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE("riffball " + shown);
        // A good, short run's flags first: the bad one must stop it from starting at all.
        std::vector<std::string> args{"--headless", "--seconds", "1", "--events", events_file().string(),
                                      "--data-dir", data_dir().string()};
        // The bad flags must come last. A flag without its value then ends the command line, and
        // no later word can be taken for the value. It also means "--seconds abc" is refused
        // although a good "--seconds 1" came before it.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("usage: riffball"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // Nothing deletes the file between cases, so if one case starts a run, the cases after it
        // report it as well.
        EXPECT_FALSE(fs::exists(events_file())) << "a run took place";
    }
}

// --- Headless runs and the event stream ---

TEST_F(ProgramTest, AHeadlessRunGoesThroughTheLoadingSceneToHomeAndExitsZero) {
    const RunResult r = run_headless("2");
    // Fatal, because the checks below read a stream that only a completed run can be relied on to
    // leave.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<json> events = read_events(events_file());
    ASSERT_FALSE(events.empty());
    for (const json& e : events) {
        // contains() comes first in each check below because operator[] on a const json with a
        // missing key is undefined; && stops before it gets there.
        ASSERT_TRUE(e.is_object());
        EXPECT_TRUE(e.contains("frame") && e["frame"].is_number_unsigned()) << e;
        EXPECT_TRUE(e.contains("time") && e["time"].is_number()) << e;
        EXPECT_TRUE(e.contains("event") && e["event"].is_string()) << e;
    }
    const std::vector<json> loads = scene_loads(events);
    // Guards loads[0] and loads[1] below. More loads than two are allowed here.
    ASSERT_GE(loads.size(), 2u);
    for (const json& e : loads) {
        EXPECT_TRUE(e.contains("index") && e["index"].is_number_integer()) << e;
        EXPECT_TRUE(e.contains("name") && e["name"].is_string()) << e;
    }
    EXPECT_EQ(loads[0]["index"], 0);
    EXPECT_EQ(loads[0]["name"], "loading");
    EXPECT_EQ(loads[0]["frame"], 0);
    EXPECT_EQ(loads[1]["index"], 2);
    EXPECT_EQ(loads[1]["name"], "home");
    for (const json& e : loads) EXPECT_NE(e["index"], 1) << "the welcome scene showed at launch";
    // No --frame-rate is passed, so this also holds the default rate to at most 90. It is an upper
    // bound only, since the last event may come well before the run ends.
    EXPECT_LE(events.back()["frame"].get<uint64_t>(), 180u) << "2 s at 90 frames a second";
}

TEST_F(ProgramTest, TwoIdenticalRunsWriteTheSameEventStream) {
    // Through the welcome scene and its video to home: several loads, background ones among them.
    const std::vector<std::string> route{"--level-to-load", "1"};
    // Eight seconds give the route time for its four or more loads; the count is asserted below so
    // that the comparison cannot pass on a stream in which little happened.
    const RunResult first = run_headless("8", route);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // Taken into memory now, because the second run writes to the same path.
    const std::string first_stream = read_text(events_file());
    ASSERT_GE(scene_loads(read_events(events_file())).size(), 4u) << first_stream;

    // Same flags, same (fresh, empty) data folder.
    fs::remove_all(data_dir());
    // Whatever the first run saved could change the course of the second, so the folder starts
    // empty again. The events file stays, so the comparison also fails if the program appends to
    // it.
    fs::create_directories(data_dir());
    const RunResult second = run_headless("8", route);
    ASSERT_EQ(second.exit_code, 0) << second.err;
    // Compares raw text and not parsed events, so key order and number formatting must match too.
    EXPECT_EQ(read_text(events_file()), first_stream);
}

// The index goes to --level-to-load; the name is what the stream must then report for that scene.
struct FirstScene {
    int index;
    const char* name;
};

TEST_F(ProgramTest, LevelToLoadChoosesTheSceneTheLoadingSceneBringsUp) {
    for (const FirstScene& c : {FirstScene{8, "win"}, FirstScene{3, "tutorial"}, FirstScene{1, "welcome"}}) {
        SCOPED_TRACE(testing::Message() << "--level-to-load " << c.index);
        // Each scene is tried from an empty data folder, so nothing saved by the run before can
        // affect which one comes up.
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        const RunResult r = run_headless("2", {"--level-to-load", std::to_string(c.index)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<json> loads = scene_loads(read_events(events_file()));
        // Exactly two: the loading scene and the chosen one. The test therefore also fails if the
        // chosen scene moves on to another within the two seconds.
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_EQ(loads[0]["index"], 0);
        EXPECT_EQ(loads[1]["index"], c.index);
        EXPECT_EQ(loads[1]["name"], c.name);
    }
}

TEST_F(ProgramTest, FrameRateSetsTheFrameStamps) {
    for (int rate : {30, 45, 90}) {
        SCOPED_TRACE(testing::Message() << "--frame-rate " << rate);
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        const RunResult r = run_headless("2", {"--frame-rate", std::to_string(rate)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<json> events = read_events(events_file());
        ASSERT_FALSE(events.empty());
        for (const json& e : events) {
            const double frame = e["frame"].get<double>();
            // Time must be the frame number divided by the rate. The tolerance leaves room for
            // rounding in the text: frame 1 at 90 is 0.0111111..., and a written 0.011111 passes.
            EXPECT_NEAR(e["time"].get<double>(), frame / rate, 2e-6) << e;
            // Two seconds allow up to frame 60, 90 or 180 at the three rates.
            EXPECT_LE(frame, 2.0 * rate) << e;
        }
        const std::vector<json> loads = scene_loads(events);
        ASSERT_GE(loads.size(), 2u);
        // The same frame number is expected at all three rates, so this load is tied to frames and
        // not to elapsed time.
        EXPECT_EQ(loads[1]["frame"], 1) << "home arrives at the end of the first frame";
    }
}

// --- Content the program cannot use ---

struct BrokenLoading {
    const char* what;
    bool remove;            // remove the file instead of writing `text`
    // Replaces the whole file; not used when remove is true.
    const char* text;
};

TEST_F(ProgramTest, ABrokenLoadingSceneStopsTheProgramWithStatusOneNamingTheFile) {
    // Three different failures: text that stops in the middle of an object, valid JSON of the
    // wrong shape, and no file at all.
    const BrokenLoading cases[] = {
        {"not JSON", false, "{ \"objects\": [ {\"id\": "},
        {"not a scene", false, "[1, 2, 3]"},
        {"missing", true, ""},
    };
    for (const BrokenLoading& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path content = scratch() / "content";
        // Each case starts from a new copy of the real content, so the damage of the case before
        // is gone, only loading.json differs, and the source tree is never touched.
        fs::remove_all(content);
        fs::copy(fs::path(RIFFBALL_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
        const fs::path loading = content / "scenes" / "loading.json";
        if (c.remove) {
            fs::remove(loading);
        } else {
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before the program starts.
            std::ofstream(loading, std::ios::trunc) << c.text;
        }
        const RunResult r = run_headless("1", {"--content", content.string()});
        // Status 1 sets unusable content apart from a bad command line, which exits with 2.
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("loading.json"), std::string::npos) << r.err;
    }
}

// --- Recording and replaying the VR input ---

// Two buttons the pointer bot clicks in turn, looking away in between: play, quit, play again.
// Each button logs its pointer events.
json pointer_scene() {
    // The inner braces make nlohmann objects from lists of key and value pairs, and arrays from
    // other lists. An extra brace level round a component or behaviour is what makes it an array
    // element, so dropping one changes the JSON's shape.
    auto button = [](const char* id, const char* name, double x) {
        return json{{"id", id},
                    {"name", name},
                    {"transform", {{"position", {x, 1.2, 3}}}},
                    {"components", {{{"type", "BoxCollider"}, {"size", {0.6, 0.3, 0.1}}}, {{"type", "InteractiveItem"}}}},
                    {"behaviours", {{{"type", "PointerLog"}}}}};
    };
    // The rig at z -1 and the head 1.7 above it put the camera at (0, 1.7, -1), four units in
    // front of the buttons at z 3. The buttons are 0.6 wide and centred on -0.8 and 0.8, so they
    // end at -0.5 and 0.5 and leave a gap one unit wide. The bot's target list names play twice
    // and quit once, which gives the counts the replay test expects.
    return {{"objects",
             {{{"id", "rig"}, {"transform", {{"position", {0, 0, -1}}}}},
              {{"id", "head"}, {"tag", "MainCamera"}, {"parent", "rig"}, {"transform", {{"position", {0, 1.7, 0}}}}},
              button("play", "Play Button", -0.8),
              button("quit", "Quit Button", 0.8),
              {{"id", "bot"},
               {"behaviours",
                {{{"type", "PointerBot"},
                  {"targets", {"play", "", "quit", "", "play"}},
                  {"dwell", 0.3},
                  {"hold", 0.1},
                  {"loop", false}}}}}}}};
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. `from` must not be empty: an empty string is found at every position
    // and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after a hit, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(ProgramTest, AReplayOfTheRecordedInputRepeatsTheRunByteForByte) {
    test::TestContent content(scratch() / "pointer_content");
    // The program loads scene 0 first, so the pointer scene runs from the start in place of the
    // loading scene.
    content.scene(0, "pointer", pointer_scene());
    content.write_build_table();
    const fs::path recording = scratch() / "input.jsonl";
    const std::vector<std::string> common{"--content", content.dir().string()};
    // Adds the same --content to each run. A replay supplies input only, so it needs the same
    // scene to give the same events.
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), common.begin(), common.end());
        return extra;
    };

    // Left-handed, on a desktop headset: the replay must bring both back without the flags.
    const RunResult recorded =
        run_headless("3", with({"--record-input", recording.string(), "--hand", "left", "--headset-type", "4097"}));
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::string stream = read_text(events_file());
    // The counts follow the bot's targets: play, quit, play. They show that the recorded run
    // really clicked, without which an equal replay would prove little.
    EXPECT_EQ(count_of(stream, "pointer click 'Play Button'"), 2u) << stream;
    EXPECT_EQ(count_of(stream, "pointer click 'Quit Button'"), 1u) << stream;
    EXPECT_EQ(count_of(stream, "pointer over 'Play Button'"), 2u) << stream;
    EXPECT_EQ(count_of(stream, "pointer out 'Play Button'"), 2u) << stream;
    const std::string input = read_text(recording);
    // 3 s at 90 frames a second is 270 readings, plus one at start-up and the header line: 272
    // newlines.
    EXPECT_EQ(count_of(input, "\n"), 272u) << "the header, the start-up reading and 270 frames";
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(input.rfind("{\"recording\":\"riffball input\",\"frame_rate\":90,\"simulated\":true}\n", 0), 0u);
    // The 272 lines less the header: each reading carries the hand and the headset type, not just
    // the first.
    EXPECT_EQ(count_of(input, "\"hand\":1,"), 271u);
    EXPECT_EQ(count_of(input, "\"headset\":4097,"), 271u);

    // Without this, a replay that wrote no events would leave the old file to be compared with
    // itself, and the test would pass.
    fs::remove(events_file());
    // Neither --hand nor --headset-type is given, so both values have to come from the recording.
    const RunResult replayed = run_headless("3", with({"--replay-input", recording.string()}));
    ASSERT_EQ(replayed.exit_code, 0) << replayed.err;
    EXPECT_EQ(read_text(events_file()), stream);

    // The replay, not the bot, drives that run: with the trigger taken out of the recording,
    // the pointer still passes over the buttons but never clicks.
    const fs::path no_trigger = scratch() / "no_trigger.jsonl";
    // The comma in the search text ties the match to the whole value 1; a longer number that
    // starts with 1 stays as it is.
    test::write_file(no_trigger, replace_all(input, "\"held\":1,", "\"held\":0,"));
    const RunResult edited = run_headless("3", with({"--replay-input", no_trigger.string()}));
    ASSERT_EQ(edited.exit_code, 0) << edited.err;
    // The events file was not removed before this run, but a stale one could not pass: it holds
    // three clicks and the next check wants none.
    const std::string edited_stream = read_text(events_file());
    EXPECT_EQ(count_of(edited_stream, "pointer click"), 0u) << edited_stream;
    EXPECT_EQ(count_of(edited_stream, "pointer down"), 0u) << edited_stream;
    // Shows that the pointer still moved. Zero clicks alone could also mean that the replay did
    // nothing.
    EXPECT_EQ(count_of(edited_stream, "pointer over 'Quit Button'"), 1u) << edited_stream;
}

TEST_F(ProgramTest, AMissingInputRecordingStopsTheProgramWithStatusOneNamingIt) {
    // The path lies in the scratch folder and nothing creates it. The command line itself is well
    // formed, so the expected status is 1 and not 2.
    const RunResult r = run_headless("1", {"--replay-input", (scratch() / "nowhere.jsonl").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("nowhere.jsonl"), std::string::npos) << r.err;
}

}  // namespace
