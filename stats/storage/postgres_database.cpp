// PostgreSQL through libpqxx: a pool of connections, each with the shared queries prepared on first
// use. Reads run outside a transaction (each statement sees one snapshot); a write runs in a
// transaction of its own and is retried after a deadlock, a serialization failure or a uniqueness
// clash with a concurrent writer, since several server processes may share the database.
#include <pqxx/pqxx>

#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

#include "stats/storage/connection_pool.h"
#include "stats/storage/queries.h"
#include "stats/storage/sql.h"

namespace stats {
namespace {

constexpr int write_attempts = 4;
// Any number: every server process takes this lock while it creates the schema.
constexpr int64_t schema_lock_key = 0x52696666537461;

struct PgParam {
    bool null = false;
    std::string text;
};

}  // namespace
}  // namespace stats

namespace pqxx {
template <>
struct string_traits<stats::PgParam> {
    static constexpr const char* name() noexcept { return "stats::PgParam"; }
    static constexpr bool has_null() noexcept { return true; }
    static bool is_null(const stats::PgParam& param) { return param.null; }
    static stats::PgParam null() { return {true, {}}; }
    static void from_string(const char text[], stats::PgParam& param) { param = {false, text}; }
    static std::string to_string(const stats::PgParam& param) { return param.text; }
};
}  // namespace pqxx

namespace stats {
namespace {

// Turns a libpqxx failure into a SqlError of the right kind, keeping its text for the log.
[[noreturn]] void rethrow_as_sql_error(const char* doing) {
    try {
        throw;
    } catch (const SqlError&) {
        throw;
    } catch (const pqxx::broken_connection& e) {
        throw SqlError(SqlError::Kind::unavailable, std::string(doing) + ": " + e.what());
    } catch (const pqxx::transaction_rollback& e) {
        throw SqlError(SqlError::Kind::conflict, std::string(doing) + ": " + e.what());
    } catch (const pqxx::unique_violation& e) {
        throw SqlError(SqlError::Kind::conflict, std::string(doing) + ": " + e.what());
    } catch (const pqxx::insufficient_resources& e) {
        throw SqlError(SqlError::Kind::unavailable, std::string(doing) + ": " + e.what());
    } catch (const std::exception& e) {
        throw SqlError(SqlError::Kind::failed, std::string(doing) + ": " + e.what());
    }
}

class PgRow final : public SqlRow {
public:
    explicit PgRow(const pqxx::row& row) : row_(row) {}
    bool is_null(int column) const override { return row_[column].is_null(); }
    int64_t integer(int column) const override {
        const pqxx::field field = row_[column];
        const char* text = field.c_str();
        int64_t value = 0;
        std::from_chars(text, text + field.size(), value);
        return value;
    }
    std::string_view text(int column) const override {
        const pqxx::field field = row_[column];
        return {field.c_str(), field.size()};
    }

private:
    const pqxx::row& row_;
};

class PgConnection final : public SqlConnection {
public:
    explicit PgConnection(const std::string& address) {
        try {
            connection_ = std::make_unique<pqxx::connection>(address);
            connection_->set_client_encoding("UTF8");
        } catch (...) {
            rethrow_as_sql_error("connecting to PostgreSQL");
        }
    }

    /// The transaction the next statements run in; nothing between requests.
    void use(pqxx::transaction_base* transaction) { transaction_ = transaction; }
    pqxx::connection& connection() { return *connection_; }

    void run(const SqlQuery& query, std::initializer_list<SqlValue> params, const RowCallback& on_row) override {
        const pqxx::result result = execute(query, params);
        for (const pqxx::row& row : result) on_row(PgRow(row));
    }

    int64_t change(const SqlQuery& query, std::initializer_list<SqlValue> params) override {
        return static_cast<int64_t>(execute(query, params).affected_rows());
    }

private:
    pqxx::result execute(const SqlQuery& query, std::initializer_list<SqlValue> params) {
        try {
            if (!prepared_.contains(query.name)) {
                std::string text = query.text;
                if (query.locks_rows) text += " FOR UPDATE";
                connection_->prepare(query.name, text);
                prepared_.insert(query.name);
            }
            std::vector<PgParam> values;
            values.reserve(params.size());
            for (const SqlValue& value : params) {
                if (const auto* number = std::get_if<int64_t>(&value)) values.push_back({false, std::to_string(*number)});
                else if (const auto* text = std::get_if<std::string_view>(&value)) values.push_back({false, std::string(*text)});
                else values.push_back({true, {}});
            }
            return transaction_->exec_prepared(query.name, pqxx::prepare::make_dynamic_params(values));
        } catch (...) {
            rethrow_as_sql_error(query.name);
        }
    }

    std::unique_ptr<pqxx::connection> connection_;
    pqxx::transaction_base* transaction_ = nullptr;
    std::unordered_set<std::string> prepared_;
};

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(const std::string& address, int connections)
        : pool_([address] { return std::make_unique<PgConnection>(address); }, connections) {
        pool_.take();  // fails now, with the server's reason, when it cannot be reached
    }

    void read(const std::function<void(SqlConnection&)>& reads) override {
        auto lease = pool_.take();
        auto& connection = static_cast<PgConnection&>(*lease);
        try {
            pqxx::nontransaction transaction(connection.connection());
            connection.use(&transaction);
            reads(connection);
            connection.use(nullptr);
        } catch (...) {
            connection.use(nullptr);
            if (!connection.connection().is_open()) lease.discard();
            rethrow_as_sql_error("reading");
        }
    }

    void write(WriteJob job, WriteDone done) override {
        std::exception_ptr error;
        for (int attempt = 1; attempt <= write_attempts; ++attempt) {
            error = nullptr;
            try {
                auto lease = pool_.take();
                auto& connection = static_cast<PgConnection&>(*lease);
                try {
                    pqxx::work transaction(connection.connection());
                    connection.use(&transaction);
                    job(connection);
                    transaction.commit();
                    connection.use(nullptr);
                } catch (...) {
                    connection.use(nullptr);
                    if (!connection.connection().is_open()) lease.discard();
                    rethrow_as_sql_error("writing");
                }
                break;
            } catch (const SqlError& e) {
                error = std::current_exception();
                if (e.kind() != SqlError::Kind::conflict) break;
            } catch (...) {
                error = std::current_exception();
                break;
            }
        }
        done(error);
    }

    void create_schema() override {
        auto lease = pool_.take();
        auto& connection = static_cast<PgConnection&>(*lease);
        try {
            pqxx::work transaction(connection.connection());
            transaction.exec("SELECT pg_advisory_xact_lock(" + std::to_string(schema_lock_key) + ")");
            transaction.exec(queries::schema_with(""));
            transaction.commit();
        } catch (...) {
            rethrow_as_sql_error("creating the schema");
        }
    }

    std::string_view kind() const override { return "postgresql"; }
    bool sole_writer() const override { return false; }

private:
    ConnectionPool pool_;
};

}  // namespace

std::unique_ptr<Database> open_postgres_database(const std::string& address, int connections) {
    return std::make_unique<PostgresDatabase>(address, connections);
}

}  // namespace stats
