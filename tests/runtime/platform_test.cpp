// The headset platform's local backend: answers through run_pending_callbacks only, and
// achievements kept in their own file across restarts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/app/engine.h"
#include "runtime/base/log.h"
#include "runtime/platform/platform.h"
#include "runtime/storage/key_value_store.h"
#include "tests/support/test_engine.h"

namespace {

using Names = std::vector<std::string>;

// Exercises the local platform backend through its public calls: a request for the user is queued
// and answered by a later run_pending_callbacks, while an unlock shows at once in
// unlocked_achievements and, given a file, in the next backend opened on it. Persistence is
// checked by closing one backend and reading the file through another, so the scopes in these
// tests matter. Where errors are expected, stderr logging is switched off, the log captured, and
// stderr switched back on. The helper here returns a file's raw bytes, for comparing a file before
// and after.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LocalPlatform, TheUserIsAnsweredOnALaterRunOfTheCallbacksNeverInsideTheCall) {
    struct Case {
        bool initialise;
        bool ok;
        rt::PlatformUser user;
    };
    // Without initialisation the callback still comes, but with ok false, id 0 and an empty name,
    // although the profile holds 7 and Ada.
    const Case cases[] = {{true, true, {7, "Ada"}}, {false, false, {0, ""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initialise ? "initialised" : "not initialised");
        auto p = rt::make_local_platform({.user_id = 7, .user_name = "Ada"}, {});
        if (c.initialise) p->initialize();
        int answers = 0;
        // Each variable starts with a value no case expects, so a callback that never ran cannot
        // pass by luck.
        bool ok = !c.ok;
        rt::PlatformUser user{99, "unset"};
        p->get_logged_in_user([&](bool answer_ok, const rt::PlatformUser& u) {
            ++answers;
            ok = answer_ok;
            user = u;
        });
        EXPECT_EQ(answers, 0);
        p->run_pending_callbacks();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(user.id, c.user.id);
        EXPECT_EQ(user.name, c.user.name);
        // A second run finds nothing left: an answered request is gone, and the count stays at 1.
        p->run_pending_callbacks();
        EXPECT_EQ(answers, 1);
    }
}

TEST(LocalPlatform, ACallbackThatAsksAgainIsAnsweredOnTheNextRun) {
    auto p = rt::make_local_platform({}, {});
    p->initialize();
    int answers = 0;
    // The lambda captures the variable that holds it, which needs the type spelled out instead of
    // auto. It asks again on the first answer only, so the chain ends at two.
    std::function<void(bool, const rt::PlatformUser&)> ask_again = [&](bool, const rt::PlatformUser&) {
        if (++answers == 1) p->get_logged_in_user(ask_again);
    };
    p->get_logged_in_user(ask_again);
    p->run_pending_callbacks();
    // A run that also served requests made during it would count 2 here.
    EXPECT_EQ(answers, 1);
    p->run_pending_callbacks();
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(p->unlocked_achievements(), Names{});
}

TEST(LocalPlatform, UnlocksNeedInitialisationAndARepeatChangesNothing) {
    auto p = rt::make_local_platform({}, {});
    // Dropped, not kept for later: had it been remembered, level_1_complete would come first in
    // the final list.
    p->unlock_achievement("level_1_complete");
    EXPECT_FALSE(p->initialized());
    EXPECT_EQ(p->unlocked_achievements(), Names{});
    p->initialize();
    p->initialize();
    EXPECT_TRUE(p->initialized());
    // Four calls leave two entries: the repeated level_2_complete keeps its first place, and the
    // empty name is ignored.
    for (const char* name : {"level_2_complete", "level_1_complete", "level_2_complete", ""}) p->unlock_achievement(name);
    EXPECT_EQ(p->unlocked_achievements(), (Names{"level_2_complete", "level_1_complete"}));
}

TEST(LocalPlatform, UnlocksSurviveANewBackendOnTheSameFile) {
    test::TempDir dir;
    const auto file = rt::achievements_file(dir.path() / "data");
    {
        auto p = rt::make_local_platform({}, file);
        p->initialize();
        p->unlock_achievement("level_3_complete");
        p->unlock_achievement("level_1_complete");
    }
    auto again = rt::make_local_platform({}, file);
    // Read before initialize: stored unlocks are visible without it, only new ones need it.
    EXPECT_EQ(again->unlocked_achievements(), (Names{"level_3_complete", "level_1_complete"}));
    again->initialize();
    again->unlock_achievement("level_1_complete");
    again->unlock_achievement("level_10_complete");
    // The order is that of unlocking, with the repeat adding nothing. Sorted by name,
    // level_10_complete would come second instead of last.
    EXPECT_EQ(rt::make_local_platform({}, file)->unlocked_achievements(),
              (Names{"level_3_complete", "level_1_complete", "level_10_complete"}));
}

TEST(LocalPlatform, AnUnlockABusyFileRefusedLandsWhenTheGameCloses) {
    test::TempDir dir;
    const auto file = rt::achievements_file(dir.path() / "data");
    // Declared outside the block so that the connection outlives the backend; it is the COMMIT
    // that frees the file, not the close.
    sqlite3* other = nullptr;
    {
        auto p = rt::make_local_platform({}, file);
        p->initialize();
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        // IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would wait for the first
        // write and leave the file free for the backend.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);  // another game writing
        rt::set_log_to_stderr(false);
        rt::LogCapture log;
        p->unlock_achievement("level_1_complete");
        p->unlock_achievement("level_2_complete");
        rt::set_log_to_stderr(true);
        EXPECT_EQ(log.count(rt::LogLevel::error), 1) << "said once while the file stays busy";
        // The list in memory has both unlocks although the file has refused them.
        EXPECT_EQ(p->unlocked_achievements(), (Names{"level_1_complete", "level_2_complete"}));
        // Must come before the block ends: the backend is destroyed at the brace, and by then the
        // lock has to be gone for the unlocks to land.
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);  // the other game is done
    }
    sqlite3_close(other);
    EXPECT_EQ(rt::make_local_platform({}, file)->unlocked_achievements(), (Names{"level_1_complete", "level_2_complete"}));
}

TEST(LocalPlatform, AnUnusableFileIsLeftAloneAndTheBackendGoesOnInMemoryWithOneError) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::filesystem::path file;
    };
    const Case cases[] = {{"not a database", dir.path() / "garbage.db"},
                          {"a folder", dir.path() / "folder.db"},
                          {"another program's database", dir.path() / "stranger.db"}};
    // These bytes do not begin with SQLite's file header, so they cannot be opened as a database.
    test::write_file(cases[0].file, std::string(4096, 'x'));
    std::filesystem::create_directories(cases[1].file);
    {
        // The inner block closes this store before its bytes are read as the state to preserve.
        auto progress = rt::open_sqlite_store(cases[2].file);  // an SQLite file, but not achievements
        progress->set("level", 3);
        progress->save();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder has no bytes to read, so it gets an empty string here and skips the comparison
        // at the end.
        const std::string before = std::filesystem::is_regular_file(c.file) ? read_text(c.file) : "";
        rt::set_log_to_stderr(false);
        // Capturing starts before the backend is made, so the single error is counted whether it
        // comes from opening, initialising or unlocking.
        rt::LogCapture log;
        auto p = rt::make_local_platform({}, c.file);
        p->initialize();
        p->unlock_achievement("level_1_complete");
        p->unlock_achievement("level_2_complete");
        rt::set_log_to_stderr(true);
        EXPECT_EQ(log.count(rt::LogLevel::error), 1);
        EXPECT_TRUE(log.contains(rt::LogLevel::error, c.file.string()));
        EXPECT_EQ(p->unlocked_achievements(), (Names{"level_1_complete", "level_2_complete"}));
        if (std::filesystem::is_regular_file(c.file)) {
            // Comparing bytes also catches a table added to the other program's database, which
            // would leave its own data readable.
            EXPECT_EQ(read_text(c.file), before);
        }
    }
}

TEST(LocalPlatform, TheEngineRunsTheCallbacksEachFrameAndKeepsAchievementsInItsDataFolder) {
    test::TempDir dir;
    test::TestContent content(dir.path() / "content");
    content.scene_text(0, "empty", R"({"objects": []})");
    content.write_build_table();
    {
        rt::EngineConfig config;
        config.content_dir = content.dir();
        config.data_dir = dir.path() / "data";
        config.profile.user_name = "Ada";
        // The engine lives in this block only, so it has shut down before the achievements are
        // read back below.
        rt::Engine engine(std::move(config));
        ASSERT_TRUE(engine.start(0));
        rt::platform().initialize();
        std::string name;
        rt::platform().get_logged_in_user([&](bool, const rt::PlatformUser& user) { name = user.name; });
        // Still empty: the answer waits for the engine's frame, which runs the callbacks.
        EXPECT_EQ(name, "");
        engine.frame();
        EXPECT_EQ(name, "Ada");
        rt::platform().unlock_achievement("level_1_complete");
    }
    EXPECT_EQ(rt::make_local_platform({}, rt::achievements_file(dir.path() / "data"))->unlocked_achievements(),
              Names{"level_1_complete"});

    // With an injected store and no data folder, as in tests, nothing is written.
    test::EngineHarness h;
    h.content().scene_text(0, "empty", R"({"objects": []})");
    ASSERT_TRUE(h.start(0));
    rt::platform().initialize();
    rt::platform().unlock_achievement("level_1_complete");
    EXPECT_EQ(rt::platform().unlocked_achievements(), Names{"level_1_complete"});
    // The search starts one level above the content folder, so a file written beside the content
    // would be found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(h.content().dir().parent_path()))
        EXPECT_NE(entry.path().filename(), "achievements.db");
}

}  // namespace
