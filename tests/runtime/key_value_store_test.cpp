/*
 * Exercises the key-value store in its in-memory and SQLite forms, mostly by closing a store,
 * opening the same file again and comparing what loads. A value is readable as soon as it is set,
 * but the tests rely on save() alone to bring it to the file. Scenarios that kill a process, drop
 * root or limit file sizes run in a forked child, which reports through its wait status and a
 * pipe. Log output is checked as closely as the values: the tests count warnings and errors and
 * look for the file's path in the text.
 */
#include "runtime/storage/key_value_store.h"

#include "runtime/base/log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs a mutable string rather than a
    // literal. If it fails, the constructor throws and the destructor does not run, so nothing is
    // removed.
    TempDir() {
        std::string name = (fs::temp_directory_path() / "riffball-kv-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    // A test can leave a folder without write permission, and an ordinary user cannot delete what
    // is inside one. The walk enters a directory only after the loop body has handled it, so the
    // owner's rights are back before its contents are read.
    ~TempDir() {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
            if (entry.is_directory(ec)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(path_, ec);
    }
    // A copy would delete the folder while the first object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened gives an empty string rather than an error, so a caller that needs
// the file to exist must check for emptiness itself.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when the function returns. The parent folder must already exist.
void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

int problem_lines(const rt::LogCapture& log) {
    return log.count(rt::LogLevel::warning) + log.count(rt::LogLevel::error);
}

// Keeps the expected errors of a test off stderr.
class QuietLog {
public:
    QuietLog() { rt::set_log_to_stderr(false); }
    // Logging is switched on here whatever it was before, so two of these in nested scopes would
    // end the quiet with the inner one.
    ~QuietLog() { rt::set_log_to_stderr(true); }
};

struct ChildResult {
    // The raw value from waitpid, to be read through the W* macros and not as an exit code.
    int status = 0;
    std::string problems;  // what the child's checks found wrong, one per line
};

// Runs `body` in a forked child, which never returns into the test runner. What the body
// appends to its argument comes back in `problems`, so the parent can report it.
ChildResult run_in_child(const std::function<void(std::string&)>& body) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // fork copies unflushed stdio buffers, and text pending in them could then be printed by both
    // processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        std::string problems;
        body(problems);
        size_t written = 0;
        // write may accept only part of the text, so the loop continues from where it stopped.
        while (written < problems.size()) {
            const ssize_t n = write(fds[1], problems.data() + written, problems.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        // _exit ends the child without unwinding the stack. Returning instead would run the
        // destructors of the parent's copied objects, and a TempDir among them would delete the
        // folder the parent still needs.
        _exit(0);
    }
    // The read loop below ends only when no write end is open. If the parent kept its own, it
    // would wait forever.
    close(fds[1]);
    ChildResult result;
    char buffer[256];
    // The pipe is drained before waitpid. The other order could deadlock: a child with more text
    // than the pipe holds blocks in write while the parent waits for it to exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.problems.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

// WEXITSTATUS means something only after a normal exit, so the signal case is tested first. A
// child stopped by SIGKILL gives "killed by signal 9".
std::string describe(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

bool killed_by_sigkill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

struct Sample {
    std::string key;
    int32_t value;
};

// Keys chosen to catch a wrong conversion: two differing only in case, SQL text and quotes that
// would break a pasted-together statement, non-ASCII text, an empty key, and one with a NUL
// inside. That last one needs its explicit length of 8, since a plain literal would stop at the
// NUL. The values include both ends of the int32_t range.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> list = {
        {"score", 0},  // stored zero, told apart from absent by has()
        {"Score", 6},
        {"balls lost", -42},
        {"lowest", INT32_MIN},
        {"highest", INT32_MAX},
        {"'); DROP TABLE progress; --", 13},
        {"say \"hi\"; or 'bye'", 2},
        {"ключ-🎳-キー", 3},
        {"", 4},
        {std::string("nul\0byte", 8), 5},
    };
    return list;
}

// has() is checked beside get() because get() returns 0 both for an absent key and for a stored
// zero.
void expect_samples(const rt::KeyValueStore& store) {
    for (const Sample& s : samples()) {
        EXPECT_TRUE(store.has(s.key)) << "key '" << s.key << "'";
        EXPECT_EQ(store.get(s.key), s.value) << "key '" << s.key << "'";
    }
    // Would be present if the key with the NUL inside had been cut there.
    EXPECT_FALSE(store.has("nul"));
    EXPECT_FALSE(store.has("absent"));
    EXPECT_EQ(store.get("absent"), 0);
}

TEST(KeyValueStore, ValuesRoundTripInMemoryAndThroughTheFile) {
    TempDir dir;
    // Neither "nested" nor "folder" exists yet, so opening the store has to create them.
    const fs::path file = dir.path() / "nested" / "folder" / rt::save_file_name;
    const std::pair<const char*, std::function<std::unique_ptr<rt::KeyValueStore>()>> kinds[] = {
        {"memory", [] { return rt::make_memory_store(); }},
        {"sqlite", [&] { return rt::open_sqlite_store(file); }},
    };
    // The SQLite pass leaves behind the file that the second half of the test reopens.
    for (const auto& [name, open] : kinds) {
        SCOPED_TRACE(name);
        rt::LogCapture log;
        const auto store = open();
        EXPECT_FALSE(store->has("score"));
        EXPECT_EQ(store->get("score"), 0);
        for (const Sample& s : samples()) store->set(s.key, s.value);
        // The second set replaces the first, so -1 is expected both now and after reopening.
        store->set("replaced", 1);
        store->set("replaced", -1);
        expect_samples(*store);
        EXPECT_EQ(store->get("replaced"), -1);
        store->save();
        // Saving must leave the values in memory as they were.
        expect_samples(*store);
        EXPECT_EQ(problem_lines(log), 0);
    }

    rt::LogCapture log;
    {
        const auto reopened = rt::open_sqlite_store(file);
        expect_samples(*reopened);
        EXPECT_EQ(reopened->get("replaced"), -1);
        reopened->set("replaced", 7);
        // Writing the value a key already has must not drop the key, which has("score") confirms
        // after the next reopening.
        reopened->set("score", 0);  // unchanged
        reopened->save();
    }
    const auto again = rt::open_sqlite_store(file);
    EXPECT_EQ(again->get("replaced"), 7);
    EXPECT_TRUE(again->has("score"));
    EXPECT_EQ(problem_lines(log), 0);
}

TEST(KeyValueStore, SqliteSaveSurvivesSigkillAndUnsavedValuesDoNot) {
    TempDir dir;
    const fs::path file = dir.path() / rt::save_file_name;

    // SIGKILL cannot be caught and runs no destructors, so the file holds just what save() made
    // durable. Key "saved" is 11 at the save and 12 only in memory, so 11 must load; "unsaved" was
    // set after the save and must be absent.
    const ChildResult first = run_in_child([&](std::string&) {
        const auto store = rt::open_sqlite_store(file);
        store->set("saved", 11);
        store->set("lowest", INT32_MIN);
        store->save();
        store->set("saved", 12);
        store->set("unsaved", 5);
        std::raise(SIGKILL);
    });
    ASSERT_TRUE(killed_by_sigkill(first.status)) << describe(first.status);
    {
        const auto store = rt::open_sqlite_store(file);
        EXPECT_EQ(store->get("saved"), 11);
        EXPECT_EQ(store->get("lowest"), INT32_MIN);
        EXPECT_FALSE(store->has("unsaved"));
    }

    // The second round starts from a file whose last owner was killed, and saves over it. "lowest"
    // is not touched here, so finding it afterwards shows that a save keeps the keys it did not
    // change.
    const ChildResult second = run_in_child([&](std::string& problems) {
        const auto store = rt::open_sqlite_store(file);
        if (store->get("saved") != 11) problems += "the first save did not load\n";
        store->set("saved", 13);
        store->set("later", -1);
        store->save();
        std::raise(SIGKILL);
    });
    ASSERT_TRUE(killed_by_sigkill(second.status)) << describe(second.status);
    EXPECT_EQ(second.problems, "");
    const auto store = rt::open_sqlite_store(file);
    EXPECT_EQ(store->get("saved"), 13);
    EXPECT_EQ(store->get("later"), -1);
    EXPECT_EQ(store->get("lowest"), INT32_MIN);
}

// The bytes of a closed store holding `count` keys.
std::string store_bytes(const fs::path& folder, int count) {
    const fs::path file = folder / "model.db";
    {
        const auto store = rt::open_sqlite_store(file);
        for (int i = 0; i < count; ++i) store->set("key-" + std::to_string(i), i);
        store->save();
    }
    // The bytes are read after the block above has closed the store, so no connection is still
    // open on the file.
    return read_bytes(file);
}

// The whole name has to match, so a moved log, whose name ends in "-wal", is not counted as
// another aside. An optional number may follow the two digit groups, as in "-2".
std::set<fs::path> asides_in(const fs::path& folder) {
    static const std::regex pattern(R"(progress\.db\.corrupt-\d{8}-\d{6}(-\d+)?)");
    std::set<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (std::regex_match(entry.path().filename().string(), pattern)) found.insert(entry.path());
    }
    return found;
}

TEST(KeyValueStore, SqliteMovesADamagedFileAsideAndStartsFresh) {
    TempDir dir;
    fs::create_directory(dir.path() / "model");
    // 2000 keys make the file large enough for the overwritten range below, which the assertion on
    // its size guards.
    const std::string valid = store_bytes(dir.path() / "model", 2000);
    ASSERT_GT(valid.size(), 16384u);

    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string foreign = valid;  // a sound SQLite file, but another program's
    // SQLite keeps a database's application id in its header from this offset, so the file stays
    // readable but carries another id.
    foreign[68] = 'X';
    std::string scribbled = valid;
    // Overwrites bytes 8192 to 12287 and leaves the header intact, so the damage cannot be seen
    // from the start of the file.
    for (size_t i = 4096 * 2; i < 4096 * 3; ++i) scribbled[i] = static_cast<char>(random());

    // A crash between a commit and its checkpoint leaves a write-ahead log; it must go with its
    // file, not into the fresh store. This one lacks the first page (only the second commit is in
    // it), so it cannot stand for the file.
    const fs::path crashed = dir.path() / "crashed" / rt::save_file_name;
    const ChildResult child = run_in_child([&](std::string&) {
        {
            // The store closes at the end of this block, before the plain connection below opens
            // the same file.
            const auto store = rt::open_sqlite_store(crashed);
            store->set("key-1", 1);
            store->save();
        }
        sqlite3* db = nullptr;
        sqlite3_open(crashed.c_str(), &db);
        // The insert commits into the log beside the database. Closing the connection normally
        // would copy the log back and delete it, so the process is killed while it is open.
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; INSERT OR REPLACE INTO progress VALUES ('key-1', 2)", nullptr,
                     nullptr, nullptr);
        std::raise(SIGKILL);
    });
    ASSERT_TRUE(killed_by_sigkill(child.status)) << describe(child.status);
    const std::string wal = read_bytes(crashed.string() + "-wal");
    // Also catches a missing log, which read_bytes returns as an empty string.
    ASSERT_FALSE(wal.empty());

    struct Case {
        const char* name;
        std::string bytes;
        // Empty when the case has no log to place beside the damaged file.
        std::optional<std::string> wal;
    };
    // 60 bytes are fewer than SQLite's 100-byte header, while half the file keeps the header but
    // lacks later pages.
    const Case cases[] = {
        {"text", "My high scores: 100, 2000, 30000\n", {}},
        {"random bytes", noise, {}},
        {"cut inside the header", valid.substr(0, 60), {}},
        {"cut in half", valid.substr(0, valid.size() / 2), {}},
        {"scribbled page", scribbled, {}},
        {"another program's database", foreign, {}},
        {"random bytes with a crash's log", noise, wal},
    };
    const fs::path file = dir.path() / rt::save_file_name;
    std::map<fs::path, std::string> moved;
    QuietLog quiet;
    // The cases share one folder and one file name, so each starts with the earlier asides present
    // and must not overwrite them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(file, c.bytes);
        if (c.wal) write_bytes(file.string() + "-wal", *c.wal);
        const std::set<fs::path> before = asides_in(dir.path());
        rt::LogCapture log;
        {
            const auto store = rt::open_sqlite_store(file);
            // "key-1" is in the valid database and in the crash's log. Finding it would mean that
            // old content had leaked into the fresh store.
            EXPECT_FALSE(store->has("key-1"));
            store->set("fresh", 1);
            store->save();
        }
        std::vector<fs::path> added;
        for (const fs::path& p : asides_in(dir.path())) {
            if (!before.count(p)) added.push_back(p);
        }
        // An assertion rather than an expectation, because added[0] is read next.
        ASSERT_EQ(added.size(), 1u);
        const fs::path& aside = added[0];
        // Compared inside EXPECT_TRUE so that a failure does not print thousands of binary bytes.
        EXPECT_TRUE(read_bytes(aside) == c.bytes) << "the moved file differs";
        if (c.wal) {
            EXPECT_TRUE(read_bytes(aside.string() + "-wal") == *c.wal) << "the log stayed behind";
        }
        moved[aside] = c.bytes;

        ASSERT_EQ(problem_lines(log), 1);
        const auto line = std::find_if(log.lines().begin(), log.lines().end(),
                                       [](const auto& l) { return l.level != rt::LogLevel::info; });
        std::string text = line->text;
        const size_t at = text.find(aside.string());
        ASSERT_NE(at, std::string::npos) << text;
        // The aside's path begins with the path of the original file, so it is cut out first.
        // Otherwise the next check would pass on the aside's name alone, even if the message never
        // named the original.
        text.erase(at, aside.string().size());
        EXPECT_NE(text.find(file.string()), std::string::npos) << text;

        rt::LogCapture reopen_log;
        // The replacement file must be sound by itself: it loads the fresh value and logs no
        // problem.
        const auto reopened = rt::open_sqlite_store(file);
        EXPECT_EQ(reopened->get("fresh"), 1);
        EXPECT_FALSE(reopened->has("key-1"));
        EXPECT_EQ(problem_lines(reopen_log), 0);
    }
    // Checked once more after the last case, since a later move could have replaced an earlier
    // aside.
    for (const auto& [aside, bytes] : moved) EXPECT_TRUE(read_bytes(aside) == bytes) << aside;
}

TEST(KeyValueStore, SqliteWithoutAWritableFolderKeepsValuesInMemory) {
    TempDir dir;
    const fs::path blocker = dir.path() / "blocker";
    write_bytes(blocker, "a file, not a folder");
    // Both places refuse new folders even to root: one path runs through a regular file, the other
    // lies in /proc.
    const fs::path places[] = {
        blocker / "riffball" / rt::save_file_name,
        fs::path("/proc") / ("riffball-" + std::to_string(getpid())) / rt::save_file_name,
    };
    QuietLog quiet;
    for (const fs::path& file : places) {
        SCOPED_TRACE(file.string());
        rt::LogCapture log;
        const auto store = rt::open_sqlite_store(file);
        EXPECT_TRUE(log.contains(rt::LogLevel::error, file.string()));
        store->set("a", 1);
        store->set("b", -2);
        // One message for the first failed save; later ones retry quietly.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int errors = log.count(rt::LogLevel::error);
            store->save();
            EXPECT_EQ(log.count(rt::LogLevel::error), errors + (attempt == 0 ? 1 : 0));
            // Runs on the quiet attempts too, so the last line must name the file whatever its
            // level.
            EXPECT_NE(log.lines().back().text.find(file.string()), std::string::npos);
        }
        EXPECT_EQ(store->get("a"), 1);
        EXPECT_EQ(store->get("b"), -2);
        EXPECT_FALSE(fs::exists(file));
    }
    // The file in the way must not be removed or replaced to make room for the folder.
    EXPECT_EQ(read_bytes(blocker), "a file, not a folder");
}

// Serves as both user id and group id below.
constexpr uid_t nobody = 65534;

TEST(KeyValueStore, SqliteFailedSaveKeepsWhatWasSavedBefore) {
    TempDir dir;
    const bool root = geteuid() == 0;
    // chmod does not stop root, so as root the read-only case runs as `nobody`, who must be able
    // to reach the folder.
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));
    for (const std::string name : {"full disk", "read-only folder"}) {
        SCOPED_TRACE(name);
        const bool full_disk = name == "full disk";
        const fs::path folder = dir.path() / name;
        const fs::path file = folder / rt::save_file_name;
        {
            const auto store = rt::open_sqlite_store(file);
            store->set("a", 1);
            store->set("b", 2);
            store->save();
        }
        // Taken once the store is closed, to be compared byte for byte after the failed saves.
        const std::string saved = read_bytes(file);
        if (!full_disk) {
            // Without write permission on the folder, SQLite cannot create its journal or log
            // beside the database, though the file itself stays writable.
            fs::permissions(folder, static_cast<fs::perms>(0555));
            if (root) {  // so that only the folder stops writes
                ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
            }
        }

        const ChildResult child = run_in_child([&](std::string& problems) {
            // A gtest failure recorded in the child would be lost with it, so each failed check
            // becomes a line of text for the parent.
            const auto check = [&](bool ok, const char* what) {
                if (!ok) problems += std::string(what) + "\n";
            };
            rt::set_log_to_stderr(false);
            if (full_disk) {
                std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            } else if (root) {
                // The groups go first: once setuid has given up root, the process may no longer
                // change them.
                check(setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0,
                      "cannot drop root");
            }
            rt::LogCapture log;
            const auto store = rt::open_sqlite_store(file);
            check(store->get("a") == 1 && store->get("b") == 2, "saved values did not load");
            // The limit is set after the saved values have loaded, so only the saves run into it.
            // It does not apply to pipes, so the child's report still gets through.
            if (full_disk) {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 0;  // no file may grow
                check(setrlimit(RLIMIT_FSIZE, &limit) == 0, "cannot limit the file size");
            }
            // Changes one saved key, adds one and leaves "b" alone, so a save that was only partly
            // written would show in the file.
            store->set("a", 100);
            store->set("c", 3);
            // The error count rises by one on the first attempt and by none on the next two.
            for (int attempt = 0; attempt < 3; ++attempt) {
                const int errors = log.count(rt::LogLevel::error);
                store->save();
                check(log.count(rt::LogLevel::error) == errors + (attempt == 0 ? 1 : 0),
                      "failed saves did not log exactly one error between them");
                check(log.lines().back().text.find(file.string()) != std::string::npos,
                      "the error does not name the file");
            }
            check(store->get("a") == 100 && store->get("b") == 2 && store->get("c") == 3,
                  "values were lost from memory");
        });
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
            << describe(child.status);
        EXPECT_EQ(child.problems, "");

        // The folder needs its rights back before the parent can open the store normally.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_TRUE(read_bytes(file) == saved) << "the saved file changed";
        rt::LogCapture log;
        const auto store = rt::open_sqlite_store(file);
        EXPECT_EQ(store->get("a"), 1);
        EXPECT_EQ(store->get("b"), 2);
        EXPECT_FALSE(store->has("c"));
        EXPECT_EQ(problem_lines(log), 0);
        // A failed save must not make the next open take the file for a damaged one.
        EXPECT_TRUE(asides_in(folder).empty());
    }
}

// Sets or unsets an environment variable for one scope.
class EnvOverride {
public:
    // The name is kept as a pointer and must outlive the object, which string literals do. The old
    // value is copied, because changing the environment can invalidate what getenv returned.
    EnvOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~EnvOverride() { set(old_ ? old_->c_str() : nullptr); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    // A null value removes the variable, while "" leaves it set but empty; the cases below need
    // both.
    void set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

TEST(KeyValueStore, DefaultDataDirPrefersXdgThenHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    // An empty variable counts as unset: {"", "/home/player"} falls through to the path under
    // HOME, and two empty ones give ".".
    const Case cases[] = {
        {"/xdg/data", "/home/player", "/xdg/data/riffball"},
        {"", "/home/player", "/home/player/.local/share/riffball"},
        {nullptr, "/home/player", "/home/player/.local/share/riffball"},
        {nullptr, nullptr, "."},
        {"", "", "."},
    };
    QuietLog quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(rt::cat("XDG_DATA_HOME=", c.xdg ? c.xdg : "(unset)",
                             " HOME=", c.home ? c.home : "(unset)"));
        // Both overrides end with the iteration, so each case starts from the real environment.
        const EnvOverride xdg("XDG_DATA_HOME", c.xdg);
        const EnvOverride home("HOME", c.home);
        rt::LogCapture log;
        EXPECT_EQ(rt::default_data_dir(), fs::path(c.expected));
        // Falling back to "." costs one warning; a folder taken from either variable costs none.
        EXPECT_EQ(log.count(rt::LogLevel::warning), std::string_view(c.expected) == "." ? 1 : 0);
    }
}

}  // namespace
