#include "runtime/storage/key_value_store.h"

#include "runtime/base/log.h"
#include "runtime/storage/open_lock.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rt {
namespace {

namespace fs = std::filesystem;

// Marks our files, so another SQLite database left under our name is not taken for a store.
constexpr int64_t riffball_application_id = 0x52696666;  // "Riff"
// Long enough to ride out another instance's commit, short enough not to stall a frame much.
constexpr int busy_timeout_ms = 250;
// Opening happens once, before play: many games starting at once on one folder wait their turn.
constexpr int open_busy_timeout_ms = 10000;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Why the file could not be used. `corrupt` covers damaged files and files that are not stores.
struct Problem {
    enum Kind { none, corrupt, failed } kind = none;
    std::string what;
};

bool is_corrupt_code(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Problem sqlite_problem(sqlite3* db, int rc, std::string_view doing) {
    return {is_corrupt_code(rc) ? Problem::corrupt : Problem::failed,
            cat(doing, ": ", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string column_string(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : "";
}

// Runs `sql` and reads column 0 of its first row into `out`, left alone when there is no row.
template <class T>
int query_value(sqlite3* db, const char* sql, T& out) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    const StmtPtr stmt(raw);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_OK : rc;
    if constexpr (std::is_same_v<T, int64_t>) {
        out = sqlite3_column_int64(stmt.get(), 0);
    } else {
        out = column_string(stmt.get(), 0);
    }
    return SQLITE_OK;
}

// A `file:` URI for `path`, percent-encoding everything that could read as URI syntax.
std::string file_uri(const fs::path& path) {
    std::error_code ec;
    const std::string native = fs::absolute(path, ec).string();
    std::string uri = "file:";
    for (const char c : native) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            std::strchr("/-._~", c) != nullptr) {
            uri += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            uri += hex;
        }
    }
    return uri;
}

// A checksum of every row, kept in the file's user_version and checked on open: damage that
// leaves the file's structure sound (a key or a value overwritten, a row gone) still shows.
// 0 means "no checksum yet" (a store written before there was one).
class RowDigest {
public:
    void add(std::string_view key, int64_t value) {
        for (const char c : key) mix(static_cast<unsigned char>(c));
        mix(0);
        for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xffu));
    }
    int64_t value() const {
        const auto v = static_cast<int32_t>(hash_);
        return v == 0 ? 1 : v;
    }

private:
    void mix(unsigned char byte) {
        hash_ ^= byte;
        hash_ *= 16777619u;
    }
    uint32_t hash_ = 2166136261u;  // FNV-1a
};

std::string timestamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

class SqliteStore final : public KeyValueStore {
public:
    explicit SqliteStore(fs::path file) : file_(std::move(file)) {
        const Problem problem = connect();
        if (problem.kind == Problem::none) return;
        log_error("progress store: cannot open ", file_.string(), " (", problem.what,
                  "); progress is kept in memory only and each save will retry");
        // A folder we may not write to can still hold a good store: show the player its values.
        if (problem.kind == Problem::failed) load_read_only();
    }

    void set(std::string_view key, int32_t value) override {
        auto it = values_.find(key);
        if (it == values_.end()) {
            values_.emplace(std::string(key), Entry{value, true});
            dirty_.emplace_back(key);
            return;
        }
        if (it->second.value == value) return;  // already stored, or already waiting for save
        it->second.value = value;
        if (!it->second.dirty) {
            it->second.dirty = true;
            dirty_.emplace_back(key);
        }
    }

    int32_t get(std::string_view key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second.value;
    }

    bool has(std::string_view key) const override { return values_.find(key) != values_.end(); }

    void save() override {
        if (dirty_.empty()) return;
        std::string failure;
        if (!db_) {
            const Problem problem = connect();
            if (problem.kind != Problem::none) failure = problem.what;
        }
        if (failure.empty()) failure = write_dirty();
        if (!failure.empty()) {
            // One message for a run of failures: each later save retries them all, quietly.
            if (!failing_) {
                log_error("progress store: could not save ", dirty_.size(), " changes to ", file_.string(), " (",
                          failure, "); they are kept in memory and every later save tries again");
            }
            failing_ = true;
            return;
        }
        if (failing_) log_info("progress store: saved to ", file_.string(), " again; nothing was lost");
        failing_ = false;
        for (const std::string& key : dirty_) values_.find(key)->second.dirty = false;
        dirty_.clear();
        // The log would otherwise grow by a page a save until a checkpoint: on a nearly full disk
        // it would fill the disk and stop every later save. Copied into the file now, the log
        // starts over at the next save (cut back to journal_size_limit), so it stays a few pages.
        // Passive: it never waits for another game's reads or writes.
        if (db_) sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

private:
    struct Entry {
        int32_t value = 0;
        bool dirty = false;
    };

    // Opens, checks and loads the file, moving a damaged one aside for a fresh store.
    Problem connect() {
        if (const fs::path dir = file_.parent_path(); !dir.empty()) {
            std::error_code ec;
            fs::create_directories(dir, ec);
            if (ec) {
                return {Problem::failed, cat("cannot create ", dir.string(), ": ", ec.message())};
            }
        }
        // Another game opening the same folder now waits until this one has decided.
        const StoreOpenLock lock(file_);
        Problem problem = open_checked();
        if (problem.kind == Problem::corrupt) {
            // Closing would checkpoint a leftover log into the damaged file and delete the log;
            // keep both as they were found.
            sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            close();
            if (!move_aside(problem)) return problem;
            problem = open_checked();
        }
        if (problem.kind != Problem::none) close();
        return problem;
    }

    Problem open_checked() {
        sqlite3* raw = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(file_.c_str(), &raw, flags, nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) return sqlite_problem(db_.get(), rc, "open");
        sqlite3* db = db_.get();
        sqlite3_busy_timeout(db, open_busy_timeout_ms);

        // Opening is lazy: only a real read tells a damaged file or a stranger from a store. The
        // reads share one snapshot, so a store another game is creating is seen whole or not at all.
        std::string check = "ok";
        int64_t app_id = 0;
        int64_t objects = 0;
        rc = exec(db, "BEGIN");
        if (rc == SQLITE_OK) rc = query_value(db, "PRAGMA integrity_check", check);
        if (rc == SQLITE_OK) rc = query_value(db, "PRAGMA application_id", app_id);
        if (rc == SQLITE_OK) rc = query_value(db, "SELECT count(*) FROM sqlite_schema", objects);
        if (!sqlite3_get_autocommit(db)) exec(db, "COMMIT");
        if (rc != SQLITE_OK) return sqlite_problem(db, rc, "read");
        if (check != "ok") return {Problem::corrupt, "integrity check: " + check};
        if (objects > 0 && app_id != riffball_application_id) {
            return {Problem::corrupt, "not a Riffball progress store"};
        }

        // WAL commits append to one file and FULL syncs it at every commit, so a save that has
        // returned survives a killed process and a power cut alike.
        std::string mode;
        rc = query_value(db, "PRAGMA journal_mode = WAL", mode);
        if (rc == SQLITE_OK) rc = exec(db, "PRAGMA synchronous = FULL");
        if (rc == SQLITE_OK) rc = exec(db, "PRAGMA journal_size_limit = 32768");
        if (rc != SQLITE_OK) return sqlite_problem(db, rc, "set up journal");
        if (mode != "wal") {
            log_warning("progress store: ", file_.string(), " keeps journal mode '", mode, "'");
        }
        if (objects == 0) {
            // Decided inside the write transaction: whoever creates the table, it is made once.
            rc = exec(db, "BEGIN IMMEDIATE");
            if (rc == SQLITE_OK) rc = query_value(db, "SELECT count(*) FROM sqlite_schema", objects);
            if (rc == SQLITE_OK && objects == 0) {
                const std::string create =
                    cat("PRAGMA application_id = ", riffball_application_id,
                        "; CREATE TABLE progress (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID");
                rc = exec(db, create.c_str());
            }
            if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
            if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
            if (rc != SQLITE_OK) return sqlite_problem(db, rc, "create");
        }
        sqlite3_busy_timeout(db, busy_timeout_ms);

        sqlite3_stmt* raw_stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO progress (key, value) VALUES (?1, ?2)",
                                -1, &raw_stmt, nullptr);
        upsert_.reset(raw_stmt);
        if (rc == SQLITE_OK) {
            rc = sqlite3_prepare_v2(db, "SELECT key, value FROM progress ORDER BY key", -1, &raw_stmt, nullptr);
            select_all_.reset(raw_stmt);
        }
        Problem damage;
        if (rc == SQLITE_OK) rc = load(db, &damage);
        if ((rc & 0xff) == SQLITE_ERROR) {  // our id, but not our table
            return {Problem::corrupt, cat("not a Riffball progress store: ", sqlite3_errmsg(db))};
        }
        if (rc != SQLITE_OK) return sqlite_problem(db, rc, "load");
        return damage;
    }

    // Adds the file's values under keys not set since; returns the SQLite result code. Nothing
    // is added unless the whole table reads and matches its checksum, so a file found damaged
    // leaves no trace (`damage` says what was wrong; without it, the checksum is not checked).
    int load(sqlite3* db, Problem* damage = nullptr) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, value, typeof(key), typeof(value) FROM progress ORDER BY key", -1,
                                    &raw, nullptr);
        const StmtPtr select(raw);
        int64_t stored_digest = 0;
        if (rc == SQLITE_OK) rc = exec(db, "BEGIN");  // the rows and their checksum from one snapshot
        if (rc == SQLITE_OK) rc = query_value(db, "PRAGMA user_version", stored_digest);
        std::vector<std::pair<std::string, int64_t>> rows;
        RowDigest digest;
        bool typed = true;
        while (rc == SQLITE_OK && (rc = sqlite3_step(select.get())) == SQLITE_ROW) {
            rc = SQLITE_OK;
            typed = typed && column_string(select.get(), 2) == "text" && column_string(select.get(), 3) == "integer";
            rows.emplace_back(column_string(select.get(), 0), sqlite3_column_int64(select.get(), 1));
            digest.add(rows.back().first, rows.back().second);
        }
        if (!sqlite3_get_autocommit(db)) exec(db, "COMMIT");
        if (rc != SQLITE_DONE) return rc;
        if (damage && !typed) {
            *damage = {Problem::corrupt, "a saved key or value is of the wrong type"};
            return SQLITE_OK;
        }
        if (damage && stored_digest != 0 && stored_digest != digest.value()) {
            *damage = {Problem::corrupt, "the saved values do not match their checksum"};
            return SQLITE_OK;
        }
        for (auto& [key, value] : rows) {
            if (value < INT32_MIN || value > INT32_MAX) {
                log_warning("progress store: skipping '", key, "' in ", file_.string(), ": ", value,
                            " is out of range");
                continue;
            }
            values_.try_emplace(std::move(key), Entry{static_cast<int32_t>(value), false});
        }
        return SQLITE_OK;
    }

    // Loads the values of a store we cannot open for writing (its folder is read-only, say).
    void load_read_only() {
        std::error_code ec;
        if (!fs::exists(file_, ec)) return;
        const std::string uri = file_uri(file_) + "?immutable=1";
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 nullptr);
        const DbPtr db(raw);
        if (rc == SQLITE_OK) rc = load(db.get());
        if (rc != SQLITE_OK) {
            log_error("progress store: cannot read ", file_.string(),
                      " either: ", sqlite_problem(db.get(), rc, "read").what);
        } else {
            log_info("progress store: read ", values_.size(), " values from ", file_.string(),
                     " without write access");
        }
    }

    std::string write_dirty() {
        sqlite3* db = db_.get();
        int rc = exec(db, "BEGIN IMMEDIATE");
        for (size_t i = 0; rc == SQLITE_OK && i < dirty_.size(); ++i) {
            const std::string& key = dirty_[i];
            sqlite3_bind_text(upsert_.get(), 1, key.data(), static_cast<int>(key.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(upsert_.get(), 2, values_.find(key)->second.value);
            rc = sqlite3_step(upsert_.get());
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(upsert_.get());
        }
        sqlite3_clear_bindings(upsert_.get());
        // The checksum of the whole table as this transaction leaves it, other games' rows too.
        RowDigest digest;
        while (rc == SQLITE_OK && (rc = sqlite3_step(select_all_.get())) == SQLITE_ROW) {
            rc = SQLITE_OK;
            digest.add(column_string(select_all_.get(), 0), sqlite3_column_int64(select_all_.get(), 1));
        }
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        sqlite3_reset(select_all_.get());
        if (rc == SQLITE_OK) rc = exec(db, cat("PRAGMA user_version = ", digest.value()).c_str());
        if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
        if (rc == SQLITE_OK) return {};
        std::string failure = sqlite3_errmsg(db);
        if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
        return failure;
    }

    // Renames the file (and its journals) to a timestamped name beside it; never deletes it.
    bool move_aside(Problem& problem) {
        const std::string base = file_.string() + ".corrupt-" + timestamp_now();
        std::error_code ec;
        std::string aside = base;
        for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) {
            aside = cat(base, "-", n);
        }
        fs::rename(file_, aside, ec);
        if (ec) {
            problem.what += cat("; could not move it aside to ", aside, ": ", ec.message());
            return false;
        }
        // A leftover journal would be replayed into the fresh store, so it goes along.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const fs::path companion = file_.string() + suffix;
            if (fs::exists(companion, ec)) fs::rename(companion, aside + suffix, ec);
        }
        log_error("progress store: ", file_.string(), " is corrupt or not a progress store (",
                  problem.what, "); moved it aside to ", aside, " and started a fresh store");
        return true;
    }

    void close() {
        upsert_.reset();
        select_all_.reset();
        db_.reset();
    }

    fs::path file_;
    std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> values_;
    std::vector<std::string> dirty_;  // keys whose value the file does not have yet
    DbPtr db_;
    StmtPtr upsert_;      // after db_, so they are finalized before the connection closes
    StmtPtr select_all_;  // every row in key order, for the checksum
    bool failing_ = false;  // the last save failed (and said so once)
};

}  // namespace

std::unique_ptr<KeyValueStore> open_sqlite_store(const std::filesystem::path& file) {
    return std::make_unique<SqliteStore>(file);
}

}  // namespace rt
