// The program against hostile command lines and failing outputs: values past their limits,
// empty paths, a recording named twice, a pipe as a replay, a replay at another frame rate, and
// output files on a full device or a bad path. Each ends in one clear line and an exit status
// (2 for the command line, non-zero for a lost output), never a hang or a good-looking run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/run_game.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using app_test::read_text;
using app_test::run_game;
using app_test::RunResult;

// Starts the real program with bad values, paths and output targets, and judges it by its exit
// status, its stderr and the files it leaves. run passes the arguments as they are, for cases that
// need a full command line; headless puts a short run in front of them, so those cases list only
// what they test. Tests that need a recording make one with a headless run first and stop if that
// fails, since the later steps build on it. Each test has its own temporary folder, which its
// cases share.
class HostileCommandLine : public testing::Test {
protected:
    fs::path scratch() const { return temp.path(); }
    // Only names the folder; the fixture does not create it.
    fs::path data_dir() const { return temp.path() / "data"; }
    RunResult run(std::vector<std::string> args) { return run_game(args, scratch()); }
    // A short headless run with `extra`.
    RunResult headless(std::vector<std::string> extra, const std::string& seconds = "0.2") {
        std::vector<std::string> args{"--headless", "--seconds", seconds, "--data-dir", data_dir().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    test::TempDir temp;
};

struct RefusedLine {
    const char* what;
    std::vector<std::string> args;
    const char* says;
};

TEST_F(HostileCommandLine, ValuesPastTheirLimitsAndEmptyPathsAreRefusedWithStatusTwo) {
    // 1e20 is finite but would not end in practice, and 1e308 seconds at 60 frames a second is
    // past the largest double. nan compares false with any limit, so a check such as "greater than
    // the maximum" would let it through. 1000000.5 is half a second over, and the message must
    // state the limit. 2147483648 is 2^31, one more than an int holds, and would turn negative if
    // it were cut down.
    const RefusedLine cases[] = {
        {"seconds that never end", {"--headless", "--seconds", "1e20"}, "--seconds"},
        {"seconds past the frame count", {"--headless", "--seconds", "1e308"}, "--seconds"},
        {"seconds just past the limit", {"--headless", "--seconds", "1000000.5"}, "1000000"},
        {"infinite seconds", {"--headless", "--seconds", "inf"}, "--seconds"},
        {"not-a-number seconds", {"--headless", "--seconds", "nan"}, "--seconds"},
        {"an empty data folder", {"--headless", "--seconds", "1", "--data-dir", ""}, "--data-dir needs a path"},
        {"an empty content folder", {"--headless", "--seconds", "1", "--content", ""}, "--content needs a path"},
        {"an empty event stream", {"--headless", "--seconds", "1", "--events", ""}, "--events needs a path"},
        {"an empty recording", {"--headless", "--seconds", "1", "--record-input", ""}, "--record-input needs a path"},
        {"an empty replay", {"--headless", "--seconds", "1", "--replay-input", ""}, "--replay-input needs a path"},
        {"an empty picture", {"--headless", "--seconds", "1", "--screenshot", ""}, "--screenshot needs a path"},
        {"the loading scene loading itself", {"--headless", "--seconds", "1", "--level-to-load", "0"}, "--level-to-load"},
        {"a level past an int", {"--headless", "--seconds", "1", "--level-to-load", "2147483648"}, "--level-to-load"},
        {"a frame rate of zero", {"--headless", "--seconds", "1", "--frame-rate", "0"}, "--frame-rate"},
    };
    for (const RefusedLine& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // run_game points the default data folder (XDG_DATA_HOME) into the scratch folder.
        EXPECT_FALSE(fs::exists(scratch() / "xdg" / "riffball"))
            << "a refused run touched the player's own data folder";
    }
}

// Opening a file for writing empties it, so the clash has to be found before any output is opened.
// The recording is therefore given under several names: a symbolic link, a hard link and a path
// with dots in it.
TEST_F(HostileCommandLine, ARecordingIsNeverOverwrittenWhileItPlays) {
    const fs::path recording = scratch() / "input.jsonl";
    const RunResult recorded = headless({"--record-input", recording.string()});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::string bytes = read_text(recording);
    ASSERT_FALSE(bytes.empty());
    fs::create_symlink(recording, scratch() / "link.jsonl");
    // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
    // would miss it; only the file's identity on disk gives it away.
    fs::create_hard_link(recording, scratch() / "hard.jsonl");
    // The folder must exist, because the system walks into "sub" before it goes back up through
    // "..".
    fs::create_directories(scratch() / "sub");
    const std::string dotted = (scratch() / "sub" / ".." / "." / "input.jsonl").string();
    // The last case names two outputs and no replay. Neither file exists yet, so there is no file
    // identity to compare and the paths themselves must be found equal.
    const std::vector<std::vector<std::string>> cases = {
        {"--record-input", recording.string(), "--replay-input", dotted},
        {"--record-input", (scratch() / "link.jsonl").string(), "--replay-input", recording.string()},
        {"--record-input", recording.string(), "--replay-input", (scratch() / "hard.jsonl").string()},
        {"--events", recording.string(), "--replay-input", (scratch() / "link.jsonl").string()},
        {"--screenshot", dotted, "--replay-input", recording.string()},
        {"--events", (scratch() / "out.jsonl").string(), "--record-input", (scratch() / "sub/../out.jsonl").string()},
    };
    for (const auto& args : cases) {
        // Reads four arguments, so each case needs at least two flags with their values.
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2] + " " + args[3]);
        const RunResult r = headless(args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("name the same file"), std::string::npos) << r.err;
        // Checked after each case, since an error message alone would not show that the file had
        // been left as it was.
        EXPECT_EQ(read_text(recording), bytes) << "the recording changed";
    }
}

TEST_F(HostileCommandLine, APipeOrAFolderAsTheReplayIsRefusedAtOnce) {
    const fs::path pipe = scratch() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe to read waits for a writer, and none comes here; /dev/zero has no end and no
    // line break. Both would hang a program that opened or read them first, so the kind of file
    // must be checked beforehand.
    for (const fs::path& replay : {pipe, scratch(), fs::path("/dev/zero")}) {
        SCOPED_TRACE(replay.string());
        const RunResult r = headless({"--replay-input", replay.string()});
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
}

TEST_F(HostileCommandLine, AReplayAtAnotherFrameRateIsRefusedAndOneWithoutAHeaderStillPlays) {
    const fs::path recording = scratch() / "input.jsonl";
    ASSERT_EQ(headless({"--record-input", recording.string(), "--frame-rate", "60"}).exit_code, 0);
    // Without --frame-rate the run uses the default rate, which does not match the 60 in the
    // recording. The error has to name the flag that would make it play, and the next run uses
    // just that.
    const RunResult other = headless({"--replay-input", recording.string()});
    EXPECT_EQ(other.exit_code, 2) << other.err;
    EXPECT_NE(other.err.find("--frame-rate 60"), std::string::npos) << other.err;
    EXPECT_EQ(headless({"--replay-input", recording.string(), "--frame-rate", "60"}).exit_code, 0);

    // A recording from before the header: its frames alone, read as they are.
    std::string text = read_text(recording);
    // Drops the header, which is the first line, together with its line break. If there were no
    // line break, npos + 1 would wrap to 0 and nothing would be erased.
    text.erase(0, text.find('\n') + 1);
    const fs::path old = scratch() / "old.jsonl";
    test::write_file(old, text);
    // Again at the default rate although the frames were recorded at 60: with no header there is
    // no rate to compare, so the run goes ahead.
    const RunResult r = headless({"--replay-input", old.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
}

TEST_F(HostileCommandLine, OutputsThatCannotBeWrittenEndTheRunWithAFailure) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    const std::string missing = (scratch() / "no" / "such" / "folder" / "out").string();
    // The failures come at different moments. /dev/full opens normally and refuses each write, so
    // buffered output may fail only when it is flushed or closed; a missing folder or a folder
    // given as the file fails on opening. Both must reach the exit status along with the system's
    // own wording.
    const Case cases[] = {
        {"events on a full device", {"--events", "/dev/full"}, "No space left on device"},
        {"a recording on a full device", {"--record-input", "/dev/full"}, "No space left on device"},
        {"a picture on a full device", {"--screenshot", "/dev/full"}, "No space left on device"},
        {"events in a missing folder", {"--events", missing}, "No such file or directory"},
        {"a recording in a missing folder", {"--record-input", missing}, "No such file or directory"},
        {"a picture in a missing folder", {"--screenshot", missing}, "No such file or directory"},
        {"events into a folder", {"--events", scratch().string()}, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = headless(c.args);
        EXPECT_NE(r.exit_code, 0) << r.err;
        // A negative code stands for death by a signal, which the check for non-zero alone would
        // accept.
        EXPECT_GT(r.exit_code, 0) << "ended by a signal: " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(HostileCommandLine, ADataFolderThatIsAFileOrTooLongIsRefusedOrReported) {
    test::write_file(scratch() / "file", "x");
    const RunResult file = run({"--headless", "--seconds", "0.1", "--data-dir", (scratch() / "file").string()});
    EXPECT_EQ(file.exit_code, 2) << file.err;
    EXPECT_NE(file.err.find("--data-dir"), std::string::npos) << file.err;
    // A name too long for the file system: the game goes on with progress in memory, said once.
    const std::string long_dir = (scratch() / std::string(300, 'd')).string();
    const RunResult too_long = run({"--headless", "--seconds", "0.1", "--data-dir", long_dir});
    EXPECT_EQ(too_long.exit_code, 0) << too_long.err;
    EXPECT_NE(too_long.err.find("File name too long"), std::string::npos) << too_long.err;
    // Listing achievements from a folder that cannot exist must succeed too, as it does for a
    // player with no progress.
    const RunResult listed = run({"--achievements", "--data-dir", long_dir});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
}

}  // namespace
