// The little SQL layer both storage backends provide: connections that run the shared queries with
// bound parameters, and a way to run a write in a transaction. Storage (storage.h) is written once
// against it; SQLite (sqlite_database.cpp) and PostgreSQL (postgres_database.cpp) implement it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace stats {

/// A bound parameter: NULL, a 64-bit integer or text. Text is bound as it is, never spliced into SQL.
using SqlValue = std::variant<std::monostate, int64_t, std::string_view>;

/// A query of the shared set. Parameters are written `$1`, `$2`, ... in both dialects.
struct SqlQuery {
    const char* name;  // unique; the backends prepare each query once per connection under it
    const char* text;
    // For a read inside a write that must lock the rows it finds, what a database that locks rows
    // (PostgreSQL) appends to the text; SQLite, with its one writer, needs no lock.
    const char* lock_clause = nullptr;
};

/// One row of an answer, valid only inside the row callback.
class SqlRow {
public:
    virtual bool is_null(int column) const = 0;
    virtual int64_t integer(int column) const = 0;
    virtual std::string_view text(int column) const = 0;

protected:
    ~SqlRow() = default;
};

/// Why a statement failed. `conflict`: a uniqueness constraint, or two writers that must not both
/// go on (a deadlock, a serialization failure); running the whole write again may succeed.
/// `unavailable`: the database cannot be reached or is busy past its timeout.
class SqlError : public std::runtime_error {
public:
    enum class Kind { conflict, unavailable, failed };
    SqlError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

using RowCallback = std::function<void(const SqlRow&)>;

/// One connection. A connection is used by one thread at a time.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    /// Runs `query` with `params` bound to $1, $2, ... and calls `on_row` for each row of the answer
    /// in order. Throws SqlError.
    virtual void run(const SqlQuery& query, std::initializer_list<SqlValue> params, const RowCallback& on_row) = 0;
    /// Runs `query` for its effect; answers the number of rows it changed. Throws SqlError.
    virtual int64_t change(const SqlQuery& query, std::initializer_list<SqlValue> params) = 0;
    /// Runs `query` after the statements queued before it, without waiting for its answer: in a
    /// write, `on_row` (if any) gets its rows before the write is acknowledged, and a failure fails
    /// the write. A database that can sends the queued statements with the commit, in one round
    /// trip. Outside a write it runs at once. Throws SqlError.
    virtual void queue(const SqlQuery& query, std::initializer_list<SqlValue> params, const RowCallback& on_row = {}) = 0;
};

/// A write: runs inside one transaction and throws to roll it back. May run more than once (after a
/// conflict), so it keeps what it learns only in state it resets when it starts.
using WriteJob = std::function<void(SqlConnection&)>;
/// Called once the write is durable (`error` empty) or has failed (`error` holds a SqlError or what
/// the job threw). May run on another thread than the one that asked.
using WriteDone = std::function<void(std::exception_ptr error)>;

/// A database behind one address. Thread-safe.
class Database {
public:
    virtual ~Database() = default;
    /// Runs `reads` on a connection of the calling thread, outside any write; each statement sees
    /// a consistent state of the database. Throws SqlError.
    virtual void read(const std::function<void(SqlConnection&)>& reads) = 0;
    /// Runs `job` in a transaction and calls `done` when it is committed or failed. A write that
    /// answered success survives the service being killed. The writes of one `player` (0: of no one
    /// in particular) are committed and acknowledged in the order they were asked for.
    virtual void write(int64_t player, WriteJob job, WriteDone done) = 0;
    /// Creates the tables and indexes that are missing. Throws SqlError.
    virtual void create_schema() = 0;
    /// "sqlite" or "postgresql", for the log.
    virtual std::string_view kind() const = 0;
    /// Whether every write goes through this object: then what it read stays true until one of its
    /// own writes changes it. Not so for a database that other server processes write too.
    virtual bool sole_writer() const = 0;
};

/// Opens the SQLite database file `path` (created when missing) in WAL mode. A commit always survives
/// the service being killed; `sync_full` syncs it to disk before it is acknowledged, so that it
/// survives a power loss too.
/// Throws SqlError when it cannot be opened.
std::unique_ptr<Database> open_sqlite_database(const std::string& path, bool sync_full);

/// Connects to the PostgreSQL server at `address` (a postgresql:// URI), with at most
/// `connections` connections (one per thread that reads or writes). Throws SqlError.
std::unique_ptr<Database> open_postgres_database(const std::string& address, int connections);

}  // namespace stats
