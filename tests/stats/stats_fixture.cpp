/*
 * Gives each test an empty database and a running server on it, and removes both afterwards. SetUp
 * creates the database or skips the test, so start() must come after it and before any use of
 * server(). Requests then pass from the HTTP server through the service to the storage, while the
 * clock is shared between the test and the server.
 */
#include "tests/stats/stats_fixture.h"

#include <pqxx/pqxx>

#include <cstdlib>
#include <random>

namespace stats_test {
namespace {

// 64 random bits as 16 hexadecimal digits; the 17th char is for the terminating zero.
std::string random_suffix() {
    std::random_device device;
    std::uniform_int_distribution<uint64_t> bits;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits(device)));
    return text;
}

}  // namespace

std::string backend_name(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

std::optional<std::string> postgres_server() {
    const char* address = std::getenv("RIFFBALL_TEST_POSTGRES");
    if (!address || !*address) return std::nullopt;
    return std::string(address);
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend) {
    if (backend == Backend::sqlite) {
        folder_ = std::filesystem::temp_directory_path() / ("riffball-stats-test-" + random_suffix());
        std::filesystem::create_directories(folder_);
        address_ = (folder_ / "stats.db").string();
        return;
    }
    // A schema of its own, first on the search path, so tests may run side by side on one server.
    const std::string server = *postgres_server();
    // The prefix makes the name begin with a letter, so it needs no quotes in the SQL.
    schema_ = "test_" + random_suffix();
    pqxx::connection connection(server);
    pqxx::nontransaction(connection).exec("CREATE SCHEMA " + schema_);
    // The address must be a URI: the option is joined with "?" or, if a query is already there,
    // with "&". %3D is an escaped "=" inside the option's value.
    address_ = server + (server.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
    if (backend_ == Backend::sqlite) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        return;
    }
    // An exception leaving a destructor would end the whole test program, so it is turned into a
    // test failure.
    try {
        pqxx::connection connection(*postgres_server());
        pqxx::nontransaction(connection).exec("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot drop the test schema " << schema_ << ": " << e.what();
    }
}

TestServerOptions TestServer::default_options() {
    TestServerOptions options;
    options.service.titles = {"RFBL"};
    options.service.per_address = {};
    options.service.per_ticket = {};
    return options;
}

TestServer::TestServer(const std::string& db_address, TestServerOptions options) {
    storage_ = stats::Storage::open(db_address, 4);
    // Reads the clock anew at each call, so a change by the test reaches the running server.
    options.service.clock = [this] { return clock_.now_ms.load(); };
    service_ = std::make_unique<stats::Service>(options.service, *storage_, log_);
    stats::ServerSettings settings;
    // Port 0 lets the system pick a free port, which port() then reports.
    settings.port = 0;
    settings.threads = 2;
    settings.trusted_proxies = options.trusted_proxies;
    settings.clock = [this] { return clock_.now_ms.load(); };
    server_ = std::make_unique<stats::HttpServer>(settings, *service_, log_);
    server_->start();
}

TestServer::~TestServer() {
    // Stopped first and then released in reverse order of construction, since the server refers to
    // the service and the service to the storage.
    server_->stop();
    server_.reset();
    service_.reset();
    storage_.reset();
}

void BothBackends::SetUp() {
    // GTEST_SKIP returns from here, so TestDatabase is not built without a server address to use.
    if (GetParam() == Backend::postgres && !postgres_server()) GTEST_SKIP() << no_postgres_message;
    database_ = std::make_unique<TestDatabase>(GetParam());
}

TestServer& BothBackends::start(TestServerOptions options) {
    server_ = std::make_unique<TestServer>(database_->address(), std::move(options));
    return *server_;
}

std::string BothBackends::login(HttpClient& client, const std::string& custom_id, std::string* player_id,
                                const std::map<std::string, std::string>& headers) {
    const nlohmann::json body = {{"title", "RFBL"}, {"custom_id", custom_id}, {"create_account", true}};
    const Answer answer = client.post("/v1/login", body.dump(), "", headers);
    EXPECT_EQ(answer.status, 200u) << answer.raw;
    // A failed login gives an empty ticket and leaves `player_id` untouched.
    if (answer.status != 200) return {};
    if (player_id) *player_id = answer.json["player_id"].get<std::string>();
    return answer.json["session_ticket"].get<std::string>();
}

}  // namespace stats_test
