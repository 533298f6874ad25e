// PostgreSQL through libpq: a pool of connections, each with the shared queries prepared on first
// use. Reads run outside a transaction (each statement sees one snapshot), one round trip each.
// Writes go through one writer thread that commits what has queued up in one transaction, in
// libpq's pipeline mode: the statements go out together with the BEGIN and the COMMIT, so a batch
// of writes that need no answer on the way takes one round trip and one flush of the server's log.
// A batch that fails runs again one write at a time, each retried after a deadlock, a serialization
// failure or a uniqueness clash with a concurrent writer, since several server processes may share
// the database.
//
// libpq rather than libpqxx: the pipeline of libpqxx takes only statements without parameters, and
// every value here is bound.
#include <libpq-fe.h>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "stats/storage/connection_pool.h"
#include "stats/storage/queries.h"
#include "stats/storage/sql.h"

namespace stats {
namespace {

constexpr int write_attempts = 4;
// Writes committed together at most; more wait for the next commit.
constexpr size_t max_batch = 256;
// Statements sent in a write before it waits for their answers anyway: neither side's socket buffer
// must fill up while the other waits (a location import queues a million).
constexpr size_t most_unanswered = 256;
// Any number: every server process takes this lock while it creates the schema.
constexpr int64_t schema_lock_key = 0x52696666537461;
// Every write transaction takes this one first (PgConnection::begin).
constexpr const char* take_writers_lock = "SELECT pg_advisory_xact_lock(5938835744862068)";

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The error's kind from its SQLSTATE: a conflict may succeed when run again; a connection, resource
// or shutdown problem means the database is not there for now.
SqlError::Kind kind_of(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return SqlError::Kind::unavailable;  // no answer at all: the connection failed
    const std::string_view code(state);
    if (code == "40001" || code == "40P01" || code == "23505") return SqlError::Kind::conflict;
    if (code.starts_with("08") || code.starts_with("53") || code.starts_with("57")) return SqlError::Kind::unavailable;
    return SqlError::Kind::failed;
}

std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class PgRow final : public SqlRow {
public:
    PgRow(const PGresult* result, int row) : result_(result), row_(row) {}
    bool is_null(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
    int64_t integer(int column) const override {
        const char* text = PQgetvalue(result_, row_, column);
        int64_t value = 0;
        std::from_chars(text, text + PQgetlength(result_, row_, column), value);
        return value;
    }
    std::string_view text(int column) const override {
        return {PQgetvalue(result_, row_, column), static_cast<size_t>(PQgetlength(result_, row_, column))};
    }

private:
    const PGresult* result_;
    int row_;
};

// The parameters as libpq takes them: text, each ending in a NUL, or a null pointer for NULL.
class PgParams {
public:
    explicit PgParams(std::initializer_list<SqlValue> params) {
        texts_.reserve(params.size());
        for (const SqlValue& value : params) {
            if (const auto* number = std::get_if<int64_t>(&value)) texts_.push_back(std::to_string(*number));
            else if (const auto* text = std::get_if<std::string_view>(&value)) texts_.emplace_back(*text);
            else texts_.emplace_back();
            nulls_.push_back(std::holds_alternative<std::monostate>(value));
        }
        for (size_t i = 0; i < texts_.size(); ++i) values_.push_back(nulls_[i] ? nullptr : texts_[i].c_str());
    }
    int count() const { return static_cast<int>(values_.size()); }
    const char* const* values() const { return values_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<bool> nulls_;
    std::vector<const char*> values_;
};

class PgConnection final : public SqlConnection {
public:
    explicit PgConnection(const std::string& address) : connection_(PQconnectdb(address.c_str())) {
        if (PQstatus(connection_) != CONNECTION_OK) {
            const std::string why = trimmed(PQerrorMessage(connection_));
            PQfinish(connection_);
            throw SqlError(SqlError::Kind::unavailable, "connecting to PostgreSQL: " + why);
        }
        // The server's notices (a table that exists already) are no errors and no business of the log.
        PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(connection_, "UTF8") != 0) {
            const std::string why = trimmed(PQerrorMessage(connection_));
            PQfinish(connection_);
            throw SqlError(SqlError::Kind::failed, "setting the client encoding: " + why);
        }
    }
    ~PgConnection() override { PQfinish(connection_); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool broken() const { return PQstatus(connection_) != CONNECTION_OK; }

    void run(const SqlQuery& query, std::initializer_list<SqlValue> params, const RowCallback& on_row) override {
        if (writing_) {
            send(query, params, on_row, nullptr);
            finish_sent();
            return;
        }
        const PgResult result = execute(query, params);
        for (int row = 0, rows = PQntuples(result.get()); row < rows; ++row) on_row(PgRow(result.get(), row));
    }

    int64_t change(const SqlQuery& query, std::initializer_list<SqlValue> params) override {
        int64_t changed = 0;
        if (writing_) {
            send(query, params, {}, &changed);
            finish_sent();
            return changed;
        }
        const PgResult result = execute(query, params);
        return changed_rows(result.get());
    }

    void queue(const SqlQuery& query, std::initializer_list<SqlValue> params, const RowCallback& on_row) override {
        if (writing_) send(query, params, on_row, nullptr);
        else run(query, params, on_row ? on_row : RowCallback([](const SqlRow&) {}));
    }

    /// Starts a write: its statements go out without waiting for answers until `commit`. The write
    /// first takes the writers' lock, which it holds to its end: the writes of all server processes
    /// on this database take rows one transaction at a time, so the count rows a batch takes (in the
    /// order of its writes, not one fixed order) never close a circle of waits with another's.
    void begin() {
        if (PQenterPipelineMode(connection_) != 1) throw SqlError(SqlError::Kind::unavailable, "beginning: " + error_text());
        writing_ = true;
        send_command("BEGIN");
        send_command(take_writers_lock);
    }

    /// Sends the COMMIT after the queued statements and reads every answer. Throws SqlError.
    void commit() {
        send_command("COMMIT");
        finish_sent();
        writing_ = false;
        if (PQexitPipelineMode(connection_) != 1) throw SqlError(SqlError::Kind::unavailable, "committing: " + error_text());
    }

    /// After a write failed: reads what is still to come, and rolls back a transaction left open.
    void abandon() noexcept {
        if (writing_) {
            try {
                finish_sent();
            } catch (...) {
            }
            writing_ = false;
            PQexitPipelineMode(connection_);
        }
        if (!broken() && PQtransactionStatus(connection_) != PQTRANS_IDLE) PgResult(PQexec(connection_, "ROLLBACK"), PQclear);
    }

    /// Runs SQL without parameters (the schema, transaction control), outside a write.
    void exec(const std::string& sql, const char* doing) {
        const PgResult result(PQexec(connection_, sql.c_str()), PQclear);
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw SqlError(kind_of(result.get()), std::string(doing) + ": " + result_error(result.get()));
    }

private:
    // A statement sent in a write whose answer is still to be read.
    struct Sent {
        const char* name;  // for the error message
        RowCallback on_row;
        int64_t* changed = nullptr;
        bool prepares = false;  // the preparation of the statement `name`
    };

    static int64_t changed_rows(const PGresult* result) {
        const char* text = PQcmdTuples(const_cast<PGresult*>(result));
        int64_t value = 0;
        std::from_chars(text, text + std::char_traits<char>::length(text), value);
        return value;
    }

    std::string error_text() const { return trimmed(PQerrorMessage(connection_)); }
    std::string result_error(const PGresult* result) const {
        return result ? trimmed(PQresultErrorMessage(result)) : error_text();
    }

    PgResult execute(const SqlQuery& query, std::initializer_list<SqlValue> params) {
        if (!prepared_.contains(query.name)) {
            const PgResult prepared(PQprepare(connection_, query.name, statement_text(query).c_str(), 0, nullptr), PQclear);
            if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                throw SqlError(kind_of(prepared.get()), std::string(query.name) + ": " + result_error(prepared.get()));
            prepared_.insert(query.name);
        }
        const PgParams values(params);
        PgResult result(PQexecPrepared(connection_, query.name, values.count(), values.values(), nullptr, nullptr, 0),
                        PQclear);
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw SqlError(kind_of(result.get()), std::string(query.name) + ": " + result_error(result.get()));
        return result;
    }

    static std::string statement_text(const SqlQuery& query) {
        std::string text = query.text;
        if (query.lock_clause) text += query.lock_clause;
        return text;
    }

    void send(const SqlQuery& query, std::initializer_list<SqlValue> params, RowCallback on_row, int64_t* changed) {
        if (!prepared_.contains(query.name)) {
            if (PQsendPrepare(connection_, query.name, statement_text(query).c_str(), 0, nullptr) != 1)
                throw SqlError(SqlError::Kind::unavailable, std::string(query.name) + ": " + error_text());
            sent_.push_back({query.name, {}, nullptr, true});
            prepared_.insert(query.name);  // forgotten again if the preparation fails
        }
        const PgParams values(params);
        if (PQsendQueryPrepared(connection_, query.name, values.count(), values.values(), nullptr, nullptr, 0) != 1)
            throw SqlError(SqlError::Kind::unavailable, std::string(query.name) + ": " + error_text());
        sent_.push_back({query.name, std::move(on_row), changed});
        if (sent_.size() >= most_unanswered) finish_sent();
    }

    void send_command(const char* sql) {
        if (PQsendQueryParams(connection_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            throw SqlError(SqlError::Kind::unavailable, std::string(sql) + ": " + error_text());
        sent_.push_back({sql, {}, nullptr});
    }

    // Marks the end of what was sent, waits for the answers and hands each its rows. The first
    // failure is thrown once every answer is read; the statements after it did not run.
    void finish_sent() {
        std::vector<Sent> sent = std::move(sent_);
        sent_.clear();
        if (PQpipelineSync(connection_) != 1) throw SqlError(SqlError::Kind::unavailable, "sending: " + error_text());
        std::exception_ptr failure;
        for (Sent& statement : sent) {
            while (PGresult* raw = PQgetResult(connection_)) {
                const PgResult result(raw, PQclear);
                const auto status = PQresultStatus(raw);
                if (statement.prepares && status != PGRES_COMMAND_OK) prepared_.erase(statement.name);
                if (failure) continue;  // not run, or its rows are of no use now
                if (status == PGRES_TUPLES_OK) {
                    try {
                        if (statement.on_row)
                            for (int row = 0, rows = PQntuples(raw); row < rows; ++row) statement.on_row(PgRow(raw, row));
                    } catch (...) {
                        failure = std::current_exception();
                    }
                } else if (status == PGRES_COMMAND_OK) {
                    if (statement.changed) *statement.changed = changed_rows(raw);
                } else {
                    failure = std::make_exception_ptr(
                        SqlError(kind_of(raw), std::string(statement.name) + ": " + result_error(raw)));
                }
            }
        }
        const PgResult sync(PQgetResult(connection_), PQclear);
        if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
            if (!failure) failure = std::make_exception_ptr(SqlError(SqlError::Kind::unavailable, "reading: " + error_text()));
        }
        if (failure) std::rethrow_exception(failure);
    }

    PGconn* connection_;
    bool writing_ = false;
    std::vector<Sent> sent_;
    std::unordered_set<std::string> prepared_;
};

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(const std::string& address, int connections)
        : pool_([address] { return std::make_unique<PgConnection>(address); }, connections) {
        pool_.take();  // fails now, with the server's reason, when it cannot be reached
        writer_ = std::thread([this] { write_loop(); });
    }

    ~PostgresDatabase() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_one();
        writer_.join();
    }

    void read(const std::function<void(SqlConnection&)>& reads) override {
        auto lease = pool_.take();
        auto& connection = static_cast<PgConnection&>(*lease);
        try {
            reads(connection);
        } catch (...) {
            if (connection.broken()) lease.discard();
            throw;
        }
    }

    // Every write goes through one writer thread, which commits what has queued up in one
    // transaction, in the order asked: one player's writes keep their order.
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
        auto lease = pool_.take();
        auto& connection = static_cast<PgConnection&>(*lease);
        try {
            connection.exec("BEGIN", "creating the schema");
            connection.exec("SELECT pg_advisory_xact_lock(" + std::to_string(schema_lock_key) + ")", "creating the schema");
            connection.exec(queries::schema_with(""), "creating the schema");
            connection.exec("COMMIT", "creating the schema");
        } catch (...) {
            connection.abandon();
            if (connection.broken()) lease.discard();
            throw;
        }
    }

    std::string_view kind() const override { return "postgresql"; }
    bool sole_writer() const override { return false; }

private:
    struct Pending {
        WriteJob job;
        WriteDone done;
        std::exception_ptr error;
    };

    // Why batches: every update changes the rank counts of a few values that many players share,
    // and a transaction holds those rows until its commit has waited for the disk. One transaction
    // per write would make the writes of a busy value wait for each other's disk flushes in a line;
    // one transaction per batch holds them for one flush, whatever the batch holds.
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
            if (batch.size() == 1 || !commit_together(batch)) {
                for (Pending& pending : batch) pending.error = commit_alone(pending.job);
            }
            for (Pending& pending : batch) pending.done(pending.error);
            batch.clear();
        }
    }

    // The whole batch in one transaction. Answers false when it failed and nothing of it is stored:
    // then each write runs again alone, so one write that fails (or a conflict with another server
    // process) fails no other.
    bool commit_together(std::vector<Pending>& batch) {
        try {
            auto lease = pool_.take();
            auto& connection = static_cast<PgConnection&>(*lease);
            try {
                connection.begin();
                for (Pending& pending : batch) pending.job(connection);
                connection.commit();
                return true;
            } catch (...) {
                connection.abandon();
                if (connection.broken()) lease.discard();
            }
        } catch (...) {  // no connection to be had: each write tries again alone and says why it failed
        }
        return false;
    }

    // One write in a transaction of its own, run again after a conflict. Answers its failure.
    std::exception_ptr commit_alone(const WriteJob& job) {
        std::exception_ptr error;
        for (int attempt = 1; attempt <= write_attempts; ++attempt) {
            try {
                auto lease = pool_.take();
                auto& connection = static_cast<PgConnection&>(*lease);
                try {
                    connection.begin();
                    job(connection);
                    connection.commit();
                    return nullptr;
                } catch (...) {
                    connection.abandon();
                    if (connection.broken()) lease.discard();
                    throw;
                }
            } catch (const SqlError& e) {
                error = std::current_exception();
                if (e.kind() != SqlError::Kind::conflict) break;
            } catch (...) {
                error = std::current_exception();
                break;
            }
        }
        return error;
    }

    ConnectionPool pool_;
    std::mutex mutex_;
    std::condition_variable queued_;  // wakes the writer
    std::deque<Pending> queue_;
    bool stopping_ = false;
    std::thread writer_;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<Database> open_postgres_database(const std::string& address, int connections) {
    return std::make_unique<PostgresDatabase>(address, connections);
}

}  // namespace stats
