// Saved progress under pressure: a disk that is nearly full or full (a real one: a small tmpfs
// in a private mount namespace), many games started at once on an empty data folder, and
// damage that leaves the file's structure sound. No save that returned is lost, a good file is
// never moved aside, and a damaged one always is, with a message.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "runtime/base/log.h"
#include "runtime/platform/platform.h"
#include "runtime/storage/key_value_store.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<fs::path> asides_in(const fs::path& folder) {
    static const std::regex pattern(R"(.*\.corrupt-\d{8}-\d{6}(-\d+)?)");
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), pattern)) found.push_back(entry.path());
    return found;
}

constexpr int skipped_status = 77;

// Forks a child that runs `body` and exits; what the body appends to its argument comes back.
struct Child {
    pid_t pid = -1;
    int pipe_in = -1;
};

Child start_child(const std::function<void(std::string&)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string problems;
        rt::set_log_to_stderr(false);
        body(problems);
        for (size_t written = 0; written < problems.size();) {
            const ssize_t n = write(fds[1], problems.data() + written, problems.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        _exit(problems == "skip" ? skipped_status : 0);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

// Waits for the child; its problems, or a line saying how it died.
std::string finish_child(const Child& child, int* exit_status = nullptr) {
    std::string problems;
    char buffer[512];
    for (ssize_t n; (n = read(child.pipe_in, buffer, sizeof buffer)) > 0;) problems.append(buffer, static_cast<size_t>(n));
    close(child.pipe_in);
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (!WIFEXITED(status)) return problems + "child died with signal " + std::to_string(WTERMSIG(status));
    if (exit_status) *exit_status = WEXITSTATUS(status);
    return problems;
}

// In a child: a private mount namespace with a tmpfs of `bytes` at `where`. A machine that
// allows neither a mount namespace nor a user namespace skips the test.
bool mount_small_disk(const fs::path& where, size_t bytes) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) return false;
    } else {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes);
    return mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Fills the disk of `folder` to the last byte with one file.
void fill(const fs::path& filler) {
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    if (!f) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    for (char c = 'f'; std::fwrite(&c, 1, 1, f) == 1;) {
    }
    std::fclose(f);
}

void skip_unless_ran(int status) {
    if (status == skipped_status) GTEST_SKIP() << "no mount namespace for a small disk on this machine";
}

TEST(StoreOnAFullDisk, ANearlyFullDiskTakesThousandsOfSavesAndKeepsTheLast) {
    test::TempDir dir;
    int status = 0;
    const std::string problems = finish_child(start_child([&](std::string& out) {
        if (!mount_small_disk(dir.path(), 512 << 10)) {
            out = "skip";
            return;
        }
        const fs::path file = dir.path() / "data" / rt::save_file_name;
        rt::LogCapture log;
        {
            auto store = rt::open_sqlite_store(file);
            store->set("level", 1);
            store->set("headbangs", 1);
            store->save();
            fill(dir.path() / "filler");
            fs::resize_file(dir.path() / "filler", fs::file_size(dir.path() / "filler") - (64 << 10));
            for (int32_t level = 2; level <= 3000; ++level) {
                store->set("level", level);
                store->save();
            }
            std::error_code ec;
            if (fs::file_size(file.string() + "-wal", ec) > (32u << 10))
                out += "the write-ahead log grew to " + std::to_string(fs::file_size(file.string() + "-wal")) + " bytes\n";
        }
        if (log.count(rt::LogLevel::error) + log.count(rt::LogLevel::warning) != 0)
            out += "saves failed: " + log.lines().front().text + "\n";
        if (rt::open_sqlite_store(file)->get("level") != 3000) out += "the last save is not in the file\n";
    }), &status);
    skip_unless_ran(status);
    EXPECT_EQ(problems, "");
}

TEST(StoreOnAFullDisk, FailedSavesKeepTheirValuesSayItOnceAndLandWhenThereIsRoom) {
    test::TempDir dir;
    int status = 0;
    const std::string problems = finish_child(start_child([&](std::string& out) {
        if (!mount_small_disk(dir.path(), 256 << 10)) {
            out = "skip";
            return;
        }
        const fs::path file = dir.path() / "data" / rt::save_file_name;
        const fs::path filler = dir.path() / "filler";
        rt::LogCapture log;
        {
            auto store = rt::open_sqlite_store(file);
            store->set("level", 1);
            store->save();
            fill(filler);
            // Enough new keys that the file must grow: the disk has no room for that.
            for (int k = 0; k < 400; ++k) store->set("unlocked_item_" + std::to_string(k), k);
            for (int32_t level = 2; level <= 50; ++level) {
                store->set("level", level);
                if (level == 20) store->set("headbangs", 7);  // a new key while the disk is full
                store->save();
            }
            if (log.count(rt::LogLevel::error) != 1)
                out += "expected one error for the failed saves, got " + std::to_string(log.count(rt::LogLevel::error)) + "\n";
            if (store->get("level") != 50 || store->get("headbangs") != 7) out += "values were lost from memory\n";
            if (rt::open_sqlite_store(file)->get("level") != 1) out += "what was saved before changed\n";
            fs::remove(filler);
            store->save();  // nothing new: the kept values alone are retried
            if (!log.contains(rt::LogLevel::info, "again")) out += "no word that saving works again\n";
            store->set("level", 51);
            store->save();
        }
        if (log.count(rt::LogLevel::error) != 1) out += "errors after the disk had room again\n";
        const auto reopened = rt::open_sqlite_store(file);
        if (reopened->get("level") != 51 || reopened->get("headbangs") != 7 || reopened->get("unlocked_item_399") != 399)
            out += "after the disk had room: level " + std::to_string(reopened->get("level")) + ", headbangs " +
                   std::to_string(reopened->get("headbangs")) + "\n";
    }), &status);
    skip_unless_ran(status);
    EXPECT_EQ(problems, "");
}

TEST(StoreOnASharedFolder, ManyGamesStartingAtOnceOnAnEmptyFolderAllSucceed) {
    constexpr int games = 24;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempDir dir;
        const fs::path data = dir.path() / "data";  // not made yet: every game makes it
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<Child> children;
        for (int i = 0; i < games; ++i) {
            children.push_back(start_child([&, i](std::string& out) {
                close(go[1]);
                char c;
                while (read(go[0], &c, 1) > 0) {
                }  // all start together when the pipe closes
                rt::LogCapture log;
                {
                    const auto store = rt::open_sqlite_store(data / rt::save_file_name);
                    store->set("game_" + std::to_string(i), i + 1);
                    // Two dozen games saving in the same millisecond may find the file busy for
                    // longer than a save waits; a save that fails keeps its values for the next
                    // one, as play does. Opening must never fail.
                    for (int attempt = 0; attempt < 50; ++attempt) {
                        store->save();
                        if (!log.contains(rt::LogLevel::error, "could not save") || log.contains(rt::LogLevel::info, "again"))
                            break;
                        usleep(20000);
                    }
                    const auto platform = rt::make_local_platform({}, rt::achievements_file(data));
                    platform->initialize();
                    platform->unlock_achievement("GAME_" + std::to_string(i));
                }
                for (const auto& line : log.lines())
                    // A busy file may refuse a save or an unlock for a while; each keeps its values
                    // and lands later, which the checks below read back from the files.
                    if (line.level != rt::LogLevel::info && line.text.find("could not save") == std::string::npos &&
                        line.text.find("the unlocks are kept in memory") == std::string::npos)
                        out += "game " + std::to_string(i) + ": " + line.text + "\n";
            }));
        }
        close(go[0]);
        close(go[1]);
        std::string problems;
        for (const Child& child : children) problems += finish_child(child);
        EXPECT_EQ(problems, "");
        EXPECT_TRUE(asides_in(data).empty()) << "a good file was moved aside";
        rt::set_log_to_stderr(false);
        const auto store = rt::open_sqlite_store(data / rt::save_file_name);
        const auto unlocked = rt::make_local_platform({}, rt::achievements_file(data))->unlocked_achievements();
        rt::set_log_to_stderr(true);
        for (int i = 0; i < games; ++i) {
            EXPECT_EQ(store->get("game_" + std::to_string(i)), i + 1) << i;
            EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), "GAME_" + std::to_string(i)), unlocked.end()) << i;
        }
    }
}

// A store with level 9 and two more keys, closed; its bytes.
std::string saved_store(const fs::path& file) {
    {
        const auto store = rt::open_sqlite_store(file);
        store->set("headbangs", 120);
        store->set("level", 9);
        store->set("win_level_1_won", 1);
        store->save();
    }
    return read_bytes(file);
}

struct Damage {
    const char* what;
    std::function<bool(std::string& bytes)> apply;  // false when the file does not look as expected
};

TEST(DamagedStore, DamageThatLeavesTheFileSoundIsFoundMovedAsideAndSaid) {
    const auto key_at = [](const std::string& bytes) { return bytes.find("level\x09"); };
    const std::vector<Damage> cases = {
        {"a key's letters overwritten",
         [&](std::string& b) {
             const size_t at = key_at(b);
             if (at == std::string::npos) return false;
             b[at + 4] = 'x';  // "levex": still in key order
             return true;
         }},
        {"a value overwritten",
         [&](std::string& b) {
             const size_t at = key_at(b);
             if (at == std::string::npos) return false;
             b[at + 5] = 8;  // level 9 reads as 8
             return true;
         }},
        {"a value's type overwritten",
         [&](std::string& b) {
             const size_t at = key_at(b);
             if (at == std::string::npos || at < 1) return false;
             b[at - 1] = 15;  // the value's serial type: a one-byte text instead of an integer
             return true;
         }},
        {"the table's rows cut off",
         [](std::string& b) {
             if (b.size() < 2 * 4096) return false;
             b[4096 + 3] = 0;  // the cell count of the table's page
             b[4096 + 4] = 0;
             return true;
         }},
        {"the checksum overwritten",
         [](std::string& b) {
             b[63] = static_cast<char>(b[63] ^ 0x10);
             return true;
         }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path file = dir.path() / rt::save_file_name;
        std::string bytes = saved_store(file);
        ASSERT_TRUE(c.apply(bytes)) << "the store's layout changed; update the damage";
        write_bytes(file, bytes);
        rt::set_log_to_stderr(false);
        rt::LogCapture log;
        {
            const auto store = rt::open_sqlite_store(file);
            EXPECT_FALSE(store->has("level")) << "the damaged store was read as good";
            store->set("level", 1);
            store->save();
        }
        rt::set_log_to_stderr(true);
        EXPECT_EQ(log.count(rt::LogLevel::error), 1);
        EXPECT_TRUE(log.contains(rt::LogLevel::error, "moved it aside")) << (log.lines().empty() ? "" : log.lines()[0].text);
        const auto asides = asides_in(dir.path());
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_TRUE(read_bytes(asides[0]) == bytes) << "the damaged file is kept as it was found";
        rt::LogCapture again;
        EXPECT_EQ(rt::open_sqlite_store(file)->get("level"), 1);
        EXPECT_EQ(again.count(rt::LogLevel::error), 0);
    }
}

TEST(DamagedStore, AStoreFromBeforeTheChecksumIsReadAndGetsOne) {
    test::TempDir dir;
    const fs::path file = dir.path() / rt::save_file_name;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA application_id = 1382639206; PRAGMA journal_mode = WAL;"
                           "CREATE TABLE progress (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO progress VALUES ('level', 9), ('headbangs', 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    rt::LogCapture log;
    {
        const auto store = rt::open_sqlite_store(file);
        EXPECT_EQ(store->get("level"), 9);
        store->set("level", 10);
        store->save();
    }
    const auto reopened = rt::open_sqlite_store(file);
    EXPECT_EQ(reopened->get("level"), 10);
    EXPECT_EQ(reopened->get("headbangs"), 3);
    EXPECT_EQ(log.count(rt::LogLevel::error) + log.count(rt::LogLevel::warning), 0);
    EXPECT_TRUE(asides_in(dir.path()).empty());
}

}  // namespace
