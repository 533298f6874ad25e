// The local backend of the headset platform: the profile given at start-up stands for the
// logged-in user, and achievements live in a small SQLite database of their own.
#include <sqlite3.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "runtime/base/log.h"
#include "runtime/platform/platform.h"
#include "runtime/storage/open_lock.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

// Marks the file as ours, so a stranger's database under our name is left alone.
constexpr int64_t achievements_application_id = 0x52696641;  // "RifA"

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

StmtPtr prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return StmtPtr(raw);
}

class LocalPlatform final : public Platform {
public:
    LocalPlatform(PlatformProfile profile, fs::path file) : profile_(std::move(profile)), file_(std::move(file)) {
        pending_.reserve(8);
        running_.reserve(8);
        if (file_.empty()) return;
        std::string problem;
        if (!open(problem)) {
            db_.reset();
            unlocked_.clear();
            log_error("platform: cannot use the achievements file ", file_.string(), " (", problem,
                      "); achievements are kept in memory only");
        }
    }

    // Unlocks a busy file refused while playing get a last, longer try: the game is closing, so
    // waiting no longer costs a frame.
    ~LocalPlatform() override {
        if (!db_ || unstored_.empty()) return;
        sqlite3_busy_timeout(db_.get(), 5000);
        store();
        if (!unstored_.empty()) log_error("platform: ", unstored_.size(), " unlocks could not be written to ", file_.string());
    }

    void initialize() override { initialized_ = true; }
    bool initialized() const override { return initialized_; }

    void get_logged_in_user(std::function<void(bool ok, const PlatformUser& user)> answer) override {
        if (!answer) return;
        const bool ok = initialized_;
        PlatformUser user;
        if (ok) user = {profile_.user_id, profile_.user_name};
        pending_.push_back([answer = std::move(answer), ok, user] { answer(ok, user); });
    }

    void run_pending_callbacks() override {
        if (pending_.empty() || delivering_) return;  // a callback asking again waits for the next call
        // Answers asked for by these callbacks wait for the next call too.
        delivering_ = true;
        running_.swap(pending_);
        for (auto& call : running_) call();
        running_.clear();
        delivering_ = false;
    }

    void unlock_achievement(std::string_view name) override {
        if (!initialized_ || name.empty()) return;
        if (std::find(unlocked_.begin(), unlocked_.end(), name) != unlocked_.end()) return;
        unlocked_.emplace_back(name);
        unstored_.emplace_back(name);
        if (db_) store();
    }

    std::vector<std::string> unlocked_achievements() const override { return unlocked_; }

private:
    bool open(std::string& problem) {
        if (const fs::path dir = file_.parent_path(); !dir.empty()) {
            std::error_code ec;
            fs::create_directories(dir, ec);
            if (ec) {
                problem = "cannot create " + dir.string() + ": " + ec.message();
                return false;
            }
        }
        // Games started together on one folder open it one at a time.
        const StoreOpenLock lock(file_);
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) return failed(rc, "open", problem);
        sqlite3* db = db_.get();
        sqlite3_busy_timeout(db, 10000);  // opening waits for the others; unlocks later wait less

        // Opening is lazy: the first read tells whether the file is a database at all. The reads
        // share one snapshot, so a file another game is creating is seen whole or not at all.
        int64_t app_id = 0, objects = 0;
        std::string check = "ok";
        rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = read_value(db, "PRAGMA integrity_check", check);
        if (rc == SQLITE_OK) rc = read_value(db, "PRAGMA application_id", app_id);
        if (rc == SQLITE_OK) rc = read_value(db, "SELECT count(*) FROM sqlite_schema", objects);
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return failed(rc, "read", problem);
        if (check != "ok") {
            problem = "damaged (" + check + ")";
            return false;
        }
        if (objects > 0 && app_id != achievements_application_id) {
            problem = "not a Riffball achievements file";
            return false;
        }
        if (objects == 0) {
            // Decided inside the write transaction: however many games start, the table is made once.
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) rc = read_value(db, "SELECT count(*) FROM sqlite_schema", objects);
            if (rc == SQLITE_OK && objects == 0) {
                const std::string create = cat("PRAGMA application_id = ", achievements_application_id,
                                               "; CREATE TABLE achievements (unlock_order INTEGER PRIMARY KEY "
                                               "AUTOINCREMENT, name TEXT NOT NULL UNIQUE)");
                rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
            }
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return failed(rc, "create", problem);
        }
        sqlite3_busy_timeout(db, 250);
        auto select = prepare(db, "SELECT name FROM achievements ORDER BY unlock_order", rc);
        while (rc == SQLITE_OK && (rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            rc = SQLITE_OK;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
            if (text) unlocked_.emplace_back(text, static_cast<size_t>(sqlite3_column_bytes(select.get(), 0)));
        }
        if (rc != SQLITE_DONE) return failed(rc, "load", problem);
        insert_ = prepare(db, "INSERT OR IGNORE INTO achievements (name) VALUES (?1)", rc);
        if (rc != SQLITE_OK) return failed(rc, "prepare", problem);
        return true;
    }

    bool failed(int rc, const char* doing, std::string& problem) const {
        problem = cat(doing, ": ", db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc));
        return false;
    }

    // Writes the unlocks not stored yet. A failure keeps them for the next unlock to retry (a
    // full disk or another game's write passes), said once until a write works again.
    void store() {
        sqlite3_stmt* s = insert_.get();
        while (!unstored_.empty()) {
            const std::string& name = unstored_.front();
            sqlite3_reset(s);
            int rc = sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            if (rc == SQLITE_OK) rc = sqlite3_step(s);
            sqlite3_reset(s);
            if (rc != SQLITE_DONE) {
                if (!failing_) {
                    log_error("platform: cannot write the achievements file ", file_.string(), " (",
                              sqlite3_errmsg(db_.get()), "); the unlocks are kept in memory and the next one tries again");
                }
                failing_ = true;
                return;
            }
            unstored_.erase(unstored_.begin());
        }
        failing_ = false;
    }

    template <class T>
    static int read_value(sqlite3* db, const char* sql, T& out) {
        int rc = SQLITE_OK;
        auto s = prepare(db, sql, rc);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
        if (rc == SQLITE_ROW) {
            if constexpr (std::is_same_v<T, int64_t>) {
                out = sqlite3_column_int64(s.get(), 0);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
                out = text ? text : "";
            }
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    PlatformProfile profile_;
    fs::path file_;
    DbPtr db_;
    StmtPtr insert_;  // finalised before the database closes (declared after it)
    bool initialized_ = false;
    bool delivering_ = false;
    std::vector<std::string> unlocked_;
    std::vector<std::string> unstored_;  // unlocked, not yet in the file
    bool failing_ = false;               // the last write failed (and said so)
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> running_;
};

}  // namespace

std::unique_ptr<Platform> make_local_platform(PlatformProfile profile, const std::filesystem::path& file) {
    return std::make_unique<LocalPlatform>(std::move(profile), file);
}

std::filesystem::path achievements_file(const std::filesystem::path& data_dir) { return data_dir / "achievements.db"; }

}  // namespace rt
