// `riffball --achievements`: the unlocked achievements of a data folder, one per line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

// Checks the achievements listing from both sides: `unlock` records achievements through the
// platform layer inside the test process, then `run` starts the game binary as a child and
// captures what it prints. The two meet only in the achievements file below a data folder, so the
// unlocking has to come before the run.
struct Output {
    int exit_code = -1;
    std::string out;
};

// Runs the game through the shell with `prefix` (environment settings) and `args`.
Output run(const std::string& prefix, const std::string& args) {
    // `args` goes to the shell unquoted, so a caller quotes the paths in it. Stderr is dropped,
    // which keeps log lines out of the compared text.
    const std::string command = prefix + " '" + std::string(RIFFBALL_BIN) + "' " + args + " 2>/dev/null </dev/null";
    Output o;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return o;
    }
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) o.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // `pclose` returns a wait status, not the exit code. An abnormal end becomes -1 and so can't
    // pass for 0.
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

void unlock(const fs::path& data_dir, std::initializer_list<const char*> names) {
    auto p = rt::make_local_platform({}, rt::achievements_file(data_dir));
    p->initialize();
    for (const char* n : names) p->unlock_achievement(n);
}

TEST(AchievementsProgram, PrintsTheUnlockedAchievementsOfTheDataFolderInUnlockOrder) {
    test::TempDir dir;
    const fs::path given = dir.path() / "given", xdg = dir.path() / "xdg", empty = dir.path() / "empty";
    // The second unlock of level_2_complete must neither add a line nor move the first one: two
    // lines are expected, level 2 first.
    unlock(given, {"level_2_complete", "level_1_complete", "level_2_complete"});
    unlock(xdg / "riffball", {"level_10_complete"});
    struct Case {
        const char* what;
        std::string prefix, args, out;
    };
    const Case cases[] = {
        {"--data-dir", "XDG_DATA_HOME=" + xdg.string(), "--achievements --data-dir '" + given.string() + "'",
         "level_2_complete\nlevel_1_complete\n"},
        {"the default folder", "XDG_DATA_HOME=" + xdg.string(), "--achievements", "level_10_complete\n"},
        {"nothing unlocked", "XDG_DATA_HOME=" + xdg.string(), "--data-dir '" + empty.string() + "' --achievements", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Output o = run(c.prefix, c.args);
        EXPECT_EQ(o.exit_code, 0);
        EXPECT_EQ(o.out, c.out);
    }
    EXPECT_FALSE(fs::exists(rt::achievements_file(empty)));  // listing creates nothing
}

}  // namespace
