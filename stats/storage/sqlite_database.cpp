// SQLite in WAL mode: readers on a pool of connections of their own, every write through one writer
// thread that commits what has queued up in one transaction (each write in a savepoint of its own),
// so that many writes share one sync to disk.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "stats/storage/connection_pool.h"
#include "stats/storage/queries.h"
#include "stats/storage/sql.h"

namespace stats {
namespace {

// A reader waits this long for a writer's checkpoint, a writer for another process's transaction
// (an import while the service runs).
constexpr int busy_timeout_ms = 5000;
// Writes committed together at most; more wait for the next commit.
constexpr size_t max_batch = 512;
// How often committed pages are copied from the log into the database file.
constexpr std::chrono::milliseconds checkpoint_every{100};
// Frames of the log (4 KiB pages) past which a checkpoint starts the log over.
constexpr int restart_log_frames = 8192;
// Before the log starts over, passes of copying until fewer frames than this came during one, at
// most this many passes.
constexpr int few_frames_left = 256;
constexpr int catch_up_passes = 8;
// A write that meets a conflict runs again this many times at most.
constexpr int write_attempts = 3;

// The writer's transactions, prepared once like the queries: a batch is one transaction, each
// write in it a savepoint.
constexpr SqlQuery begin{"begin", "BEGIN IMMEDIATE"};
constexpr SqlQuery commit_all{"commit", "COMMIT"};
constexpr SqlQuery roll_back{"roll_back", "ROLLBACK"};
constexpr SqlQuery savepoint{"savepoint", "SAVEPOINT one_write"};
constexpr SqlQuery release{"release", "RELEASE one_write"};
constexpr SqlQuery roll_back_to_savepoint{"roll_back_to_savepoint", "ROLLBACK TO one_write"};

SqlError::Kind error_kind(int rc) {
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT: return SqlError::Kind::conflict;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_IOERR: return SqlError::Kind::unavailable;
    default: return SqlError::Kind::failed;
    }
}

class SqliteRow final : public SqlRow {
public:
    explicit SqliteRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
    bool is_null(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    int64_t integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
    std::string_view text(int column) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : "";
    }

private:
    sqlite3_stmt* stmt_;
};

class SqliteConnection final : public SqlConnection {
public:
    SqliteConnection(const std::string& path, bool read_only, bool sync_full) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw SqlError(error_kind(rc), "cannot open the database file " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, busy_timeout_ms);
        // No memory map: in WAL mode a reader drops its map (and its cached pages) whenever another
        // connection has committed, and with a commit every few milliseconds the unmapping costs more
        // than reading the pages again.
        exec("PRAGMA cache_size = -65536");
        if (read_only) {
            exec("PRAGMA query_only = ON");
        } else {
            // The file grows 64 MiB at a time, so the readers' maps are rarely made again.
            int chunk = 64 * 1024 * 1024;
            sqlite3_file_control(db_, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
            exec("PRAGMA journal_mode = WAL");
            exec(sync_full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
            // The checkpoint thread copies the log back into the database, not the commits.
            exec("PRAGMA wal_autocheckpoint = 0");
        }
    }
    ~SqliteConnection() override {
        for (auto& [query, prepared] : statements_) sqlite3_finalize(prepared.stmt);
        sqlite3_close(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void run(const SqlQuery& query, std::initializer_list<SqlValue> params, const RowCallback& on_row) override {
        sqlite3_stmt* stmt = bind(query, params);
        const SqliteRow row(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) on_row(row);
        finish(stmt, rc, query);
    }

    int64_t change(const SqlQuery& query, std::initializer_list<SqlValue> params) override {
        sqlite3_stmt* stmt = bind(query, params);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        finish(stmt, rc, query);
        return sqlite3_changes64(db_);
    }

    void queue(const SqlQuery& query, std::initializer_list<SqlValue> params, const RowCallback& on_row) override {
        if (on_row) run(query, params, on_row);
        else change(query, params);
    }

    sqlite3* handle() { return db_; }

    /// Runs SQL without parameters (pragmas, transaction control, the schema).
    void exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            throw SqlError(error_kind(rc), why);
        }
    }

private:
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        std::vector<int> slots;  // slots[i]: SQLite's index of parameter $(i+1), 0 when unused
    };

    sqlite3_stmt* bind(const SqlQuery& query, std::initializer_list<SqlValue> params) {
        auto it = statements_.find(&query);
        if (it == statements_.end()) it = statements_.emplace(&query, prepare(query)).first;
        Prepared& prepared = it->second;
        sqlite3_stmt* stmt = prepared.stmt;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (params.size() != prepared.slots.size())
            throw SqlError(SqlError::Kind::failed, std::string("wrong parameter count for ") + query.name);
        size_t i = 0;
        for (const SqlValue& value : params) {
            const int slot = prepared.slots[i++];
            if (slot == 0) continue;
            int rc = SQLITE_OK;
            if (const auto* number = std::get_if<int64_t>(&value)) {
                rc = sqlite3_bind_int64(stmt, slot, *number);
            } else if (const auto* text = std::get_if<std::string_view>(&value)) {
                rc = sqlite3_bind_text64(stmt, slot, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            }
            if (rc != SQLITE_OK) throw SqlError(error_kind(rc), sqlite3_errmsg(db_));
        }
        return stmt;
    }

    Prepared prepare(const SqlQuery& query) {
        Prepared prepared;
        const int rc = sqlite3_prepare_v3(db_, query.text, -1, SQLITE_PREPARE_PERSISTENT, &prepared.stmt, nullptr);
        if (rc != SQLITE_OK) throw SqlError(error_kind(rc), std::string(query.name) + ": " + sqlite3_errmsg(db_));
        const int count = sqlite3_bind_parameter_count(prepared.stmt);
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "$%d", i);
            const int slot = sqlite3_bind_parameter_index(prepared.stmt, name);
            if (slot == 0) break;
            prepared.slots.push_back(slot);
        }
        return prepared;
    }

    void finish(sqlite3_stmt* stmt, int rc, const SqlQuery& query) {
        if (rc != SQLITE_DONE) {
            const std::string why = sqlite3_errmsg(db_);
            sqlite3_reset(stmt);
            throw SqlError(error_kind(rc), std::string(query.name) + ": " + why);
        }
        sqlite3_reset(stmt);  // ends the statement's read, so a reader does not hold back checkpoints
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<const SqlQuery*, Prepared> statements_;
};

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(const std::string& path, bool sync_full)
        : writer_connection_(path, false, sync_full),
          checkpoint_connection_(path, false, sync_full),
          readers_([path] { return std::make_unique<SqliteConnection>(path, true, false); }, 64),
          writer_([this] { write_loop(); }),
          checkpointer_([this] { checkpoint_loop(); }) {}

    ~SqliteDatabase() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_one();
        checkpoint_wake_.notify_one();
        writer_.join();
        checkpointer_.join();
    }

    void read(const std::function<void(SqlConnection&)>& reads) override {
        auto connection = readers_.take();
        reads(*connection);
    }

    // One writer: every write commits and is acknowledged in the order asked.
    void write(int64_t, WriteJob job, WriteDone done) override {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                queue_.push_back({std::move(job), std::move(done), nullptr});
                queued_.notify_one();
                return;
            }
        }
        done(std::make_exception_ptr(SqlError(SqlError::Kind::unavailable, "the database is closing")));
    }

    void create_schema() override {
        std::promise<void> created;
        write(
            0,
            [](SqlConnection& connection) {
                static_cast<SqliteConnection&>(connection).exec(queries::schema_with("WITHOUT ROWID").c_str());
            },
            [&](std::exception_ptr error) {
                if (error) created.set_exception(error);
                else created.set_value();
            });
        created.get_future().get();
    }

    std::string_view kind() const override { return "sqlite"; }
    // One process serves a SQLite file (an import while it runs changes only the locations).
    bool sole_writer() const override { return true; }

private:
    struct Pending {
        WriteJob job;
        WriteDone done;
        std::exception_ptr error;
    };

    void write_loop() {
        std::vector<Pending> batch;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;  // stopping, and every write that came has been answered
                while (!queue_.empty() && batch.size() < max_batch) {
                    batch.push_back(std::move(queue_.front()));
                    queue_.pop_front();
                }
            }
            commit(batch);
            for (Pending& pending : batch) pending.done(pending.error);
            batch.clear();
        }
    }

    // Copies committed pages from the log into the database file beside the writer and the readers
    // (a passive checkpoint waits for neither) and syncs the file after each copy, so no commit waits
    // for a copy or a sync. Under steady writes a passive checkpoint never quite catches up, so the log
    // would grow for ever (and every read with it, as a reader looks pages up in the log); past a
    // limit the log starts over. That needs a moment without a writer, so first a few passes copy
    // what came during the pass before, until little is left, and only then the writer waits between
    // two batches while that little is copied and synced.
    void checkpoint_loop() {
        // While it starts the log over, it waits for the last readers of the old log: retry every
        // 0.2 ms, not after SQLite's default sleeps of up to 100 ms.
        sqlite3_busy_handler(
            checkpoint_connection_.handle(),
            [](void*, int attempts) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                return attempts < 10'000 ? 1 : 0;
            },
            nullptr);
        sqlite3_file* database_file = nullptr;
        sqlite3_file_control(checkpoint_connection_.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &database_file);
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (checkpoint_wake_.wait_for(lock, checkpoint_every, [&] { return stopping_; })) break;
            lock.unlock();
            if (copy_log(database_file) > restart_log_frames) {
                for (int pass = 0; pass < catch_up_passes && uncopied_frames_ > few_frames_left; ++pass) {
                    copy_log(database_file);
                }
                {
                    const std::lock_guard writer_waits(commit_gate_);
                    sqlite3_wal_checkpoint_v2(checkpoint_connection_.handle(), nullptr, SQLITE_CHECKPOINT_RESTART,
                                              nullptr, nullptr);
                    log_frames_ = 0;
                }
            }
            lock.lock();
        }
    }

    // One passive checkpoint, and the database file synced if it copied anything, so that a restart
    // of the log finds little left to sync. Answers the frames in the log.
    int copy_log(sqlite3_file* database_file) {
        int log_frames = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(checkpoint_connection_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log_frames,
                                  &copied);
        if (copied != copied_frames_ && database_file && database_file->pMethods)
            database_file->pMethods->xSync(database_file, SQLITE_SYNC_NORMAL);
        copied_frames_ = copied;
        uncopied_frames_ = log_frames - log_frames_;  // committed since the copy before
        log_frames_ = log_frames;
        return log_frames;
    }

    void commit(std::vector<Pending>& batch) {
        const std::lock_guard no_restart_meanwhile(commit_gate_);
        SqliteConnection& db = writer_connection_;
        try {
            db.change(begin, {});
        } catch (...) {
            for (Pending& pending : batch) pending.error = std::current_exception();
            return;
        }
        for (Pending& pending : batch) {
            for (int attempt = 1;; ++attempt) {
                try {
                    db.change(savepoint, {});
                    pending.job(db);
                    db.change(release, {});
                    break;
                } catch (...) {
                    pending.error = std::current_exception();
                    try {
                        db.change(roll_back_to_savepoint, {});
                        db.change(release, {});
                    } catch (...) {
                        pending.error = std::current_exception();
                        break;
                    }
                    if (attempt == write_attempts || !is_conflict(pending.error)) break;
                    pending.error = nullptr;
                }
            }
        }
        try {
            db.change(commit_all, {});
        } catch (...) {
            const auto error = std::current_exception();
            try {
                db.change(roll_back, {});
            } catch (...) {
            }
            for (Pending& pending : batch) pending.error = error;
        }
    }

    static bool is_conflict(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const SqlError& e) {
            return e.kind() == SqlError::Kind::conflict;
        } catch (...) {
            return false;
        }
    }

    SqliteConnection writer_connection_;      // the writer thread's alone
    SqliteConnection checkpoint_connection_;  // the checkpoint thread's alone
    ConnectionPool readers_;
    std::mutex mutex_;
    std::condition_variable queued_;           // wakes the writer
    std::condition_variable checkpoint_wake_;  // wakes the checkpoint thread to stop
    std::mutex commit_gate_;  // held by the writer through each transaction, by a checkpoint that restarts the log
    int copied_frames_ = 0;   // frames of the log in the database file at the last sync, for the checkpoint thread
    int uncopied_frames_ = 0; // frames committed while the last copy ran
    int log_frames_ = 0;
    std::deque<Pending> queue_;
    bool stopping_ = false;
    std::thread writer_;  // the threads last: they start once everything above exists
    std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Database> open_sqlite_database(const std::string& path, bool sync_full) {
    // SQLite counts the memory it holds under one lock that every connection takes for each
    // allocation, so the readers and the writer queue for it; nothing here asks for the count. Too
    // late (SQLITE_MISUSE, harmless) when the process opened a SQLite database before.
    static const int memory_count_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)memory_count_off;
    return std::make_unique<SqliteDatabase>(path, sync_full);
}

}  // namespace stats
