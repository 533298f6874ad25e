// The service in the test's own process: real storage (a SQLite file in a temporary folder, or a
// schema of its own on the PostgreSQL server that RIFFBALL_TEST_POSTGRES names), the real HTTP
// server on a free loopback port, and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "stats/api/service.h"
#include "stats/http/server.h"
#include "stats/storage/storage.h"
#include "tests/stats/http_client.h"

namespace stats_test {

enum class Backend { sqlite, postgres };

std::string backend_name(const testing::TestParamInfo<Backend>& info);
inline void PrintTo(Backend backend, std::ostream* out) { *out << (backend == Backend::sqlite ? "SQLite" : "PostgreSQL"); }

/// The PostgreSQL server the tests may use: $RIFFBALL_TEST_POSTGRES (scripts/test sets it).
std::optional<std::string> postgres_server();

/// The message a PostgreSQL test skips with when there is no server.
inline constexpr const char* no_postgres_message =
    "no PostgreSQL server for the tests: set RIFFBALL_TEST_POSTGRES=postgresql://... (scripts/test starts one)";

/// A fresh, empty database for one test, removed afterwards.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    /// What --db takes.
    const std::string& address() const { return address_; }

private:
    Backend backend_;
    std::filesystem::path folder_;
    std::string schema_;
    std::string address_;
};

/// Unix milliseconds the test sets; starts at a fixed day.
struct TestClock {
    std::atomic<int64_t> now_ms{1'750'000'000'000};
    void advance_seconds(double seconds) { now_ms += static_cast<int64_t>(seconds * 1000); }
};

/// What a test may change before the server starts.
struct TestServerOptions {
    stats::ServiceSettings service;
    std::vector<stats::Address> trusted_proxies;
};

/// The whole service on loopback.
class TestServer {
public:
    TestServer(const std::string& db_address, TestServerOptions options);
    ~TestServer();

    uint16_t port() const { return server_->port(); }
    stats::Storage& storage() { return *storage_; }
    TestClock& clock() { return clock_; }

    /// Settings the tests start from: the title "RFBL", the statistics level and headbangs, no rate
    /// limits, no location for loopback.
    static TestServerOptions default_options();

private:
    TestClock clock_;
    stats::Logger log_{stats::LogLevel::warning};
    std::unique_ptr<stats::Storage> storage_;
    std::unique_ptr<stats::Service> service_;
    std::unique_ptr<stats::HttpServer> server_;
};

/// A test that runs on both storage backends; PostgreSQL skips without a server.
class BothBackends : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    /// Starts the server on this test's database with `options`.
    TestServer& start(TestServerOptions options = TestServer::default_options());
    TestServer& server() { return *server_; }
    const std::string& db_address() const { return database_->address(); }

    /// Logs `custom_id` in (creating the account), answering the ticket; fails the test otherwise.
    std::string login(HttpClient& client, const std::string& custom_id, std::string* player_id = nullptr,
                      const std::map<std::string, std::string>& headers = {});

private:
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<TestServer> server_;
};

}  // namespace stats_test
