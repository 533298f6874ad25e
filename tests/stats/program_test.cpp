// The riffball-stats program itself, as a child process: its command line, the import of
// locations, the log, a clean stop on SIGTERM and acknowledged updates that survive kill -9.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/stats/stats_fixture.h"

// Handed to posix_spawn so that the child gets the environment of the test process.
extern char** environ;

namespace stats_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    // A file that cannot be opened gives an empty string and no error, so a caller can poll for
    // text that is not there yet.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A run of the program with its output in files of a folder of its own.
class Program {
public:
    // Starts the child at once and returns without waiting for it. Standard output and error go to
    // files in the folder, which out() and err() can read while the child runs and after it has
    // ended.
    explicit Program(std::vector<std::string> args, const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_);
        std::vector<char*> argv;
        std::string program = RIFFBALL_STATS_BIN;
        argv.push_back(program.data());
        args_ = std::move(args);
        // The pointers are taken after the move into args_, because moving a short string can
        // relocate its characters. posix_spawn also needs the closing null pointer to find the end
        // of the list.
        for (auto& arg : args_) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These opens take place in the child, on descriptors 1 and 2. With files in place of
        // pipes, the child cannot block on output that nobody has read yet.
        posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn returns the error number itself, so rc is compared with 0. The program is
        // given as a path and is not looked up in PATH.
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) ADD_FAILURE() << "cannot start " << program;
    }
    ~Program() {
        // A test that stops early must not leave a server running. The exited_ check matters
        // because a pid that has been waited for may already belong to another process; wait()
        // after the kill collects the child so that no zombie remains.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    /// Waits for the program to end; its exit status, or 128 + the signal that ended it.
    int wait() {
        // Call this once for a run: a second waitpid finds no child and leaves status at 0, which
        // would read as a clean exit. A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Sends the signal and returns at once; follow it with wait() before relying on the child
    // having ended. It must not be called after wait(), when the pid is no longer ours.
    void signal(int number) { ::kill(pid_, number); }
    std::string out() const { return read_file(folder_ / "stdout"); }
    std::string err() const { return read_file(folder_ / "stderr"); }

    /// The port of the "listening on" line of a server started with --listen 127.0.0.1:0.
    uint16_t port() {
        const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        // Up to 400 tries, 25 ms apart, give the service about ten seconds to start. The whole log
        // is read again on each try.
        for (int i = 0; i < 400; ++i) {
            std::smatch match;
            // The log needs a variable of its own: match holds iterators into this string, so a
            // temporary would not do.
            const std::string log = err();
            if (std::regex_search(log, match, listening)) return static_cast<uint16_t>(std::stoi(match[1]));
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Records the failure without stopping the test; the caller goes on with port 0.
        ADD_FAILURE() << "the service did not start: " << err();
        return 0;
    }

private:
    fs::path folder_;
    std::vector<std::string> args_;
    pid_t pid_ = 0;
    // Set by wait() once the child has been collected, and read by the destructor to decide
    // whether there is still something to kill.
    bool exited_ = false;
};

class ProgramTest : public testing::Test {
protected:
    // The folder is made in the constructor, not in SetUp, so a derived fixture can override SetUp
    // without calling the base and still have it.
    ProgramTest() {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test contains a '/', which would otherwise become a nested
        // folder.
        std::replace(name.begin(), name.end(), '/', '-');
        // The pid keeps test processes running side by side apart, and the test name separates
        // tests within one process. Pids come round again, so leftovers under the same name are
        // removed first.
        folder_ = fs::temp_directory_path() / ("riffball-stats-program-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Program objects local to a test body are destroyed before the fixture, so their children
    // have ended when the folder goes.
    ~ProgramTest() override { fs::remove_all(folder_); }

    // For commands that end by themselves: it waits without a time limit. The files are read after
    // the exit, so the output is complete. Pass a null pointer for an output that is not needed.
    int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        // The counter gives each run a new folder, so two runs in one test do not overwrite each
        // other's output.
        Program program(std::move(args), folder_ / ("run" + std::to_string(runs_++)));
        const int status = program.wait();
        if (out) *out = program.out();
        if (err) *err = program.err();
        return status;
    }
    // Returns while the service may still be starting; port() is what waits for it. Port 0 lets
    // the system pick a free port, so tests running at the same time do not collide. The caller
    // owns the process, and dropping the pointer kills it.
    std::unique_ptr<Program> serve(std::vector<std::string> args) {
        args.insert(args.end(), {"--listen", "127.0.0.1:0", "--title", "RFBL"});
        return std::make_unique<Program>(std::move(args), folder_ / ("serve" + std::to_string(runs_++)));
    }
    fs::path folder_;
    int runs_ = 0;
};

struct BadCommandLine {
    std::vector<std::string> args;
    // A part of the expected text on standard error, not the whole of it.
    const char* message;
};

TEST_F(ProgramTest, BadCommandLinesExitWith2AndSayWhy) {
    // Apart from the first case and those about the title itself, the server cases carry a valid
    // --title, so that the missing title is not what gets reported.
    const BadCommandLine cases[] = {
        {{}, "no title configured: give the title identifier of the game with --title ID"},
        {{"--title", "RFBL", "--listen", "localhost"}, "--listen needs ADDR:PORT"},
        {{"--title", "RFBL", "--listen", "127.0.0.1:99999"}, "--listen needs a port from 0 to 65535"},
        {{"--title", "RFBL", "--listen", "example.org:80"}, "--listen needs an IP address"},
        {{"--title", "RF BL"}, "--title needs 1 to 64 letters"},
        {{"--title"}, "--title needs a value"},
        {{"--title", "RFBL", "--threads", "0"}, "--threads needs a number from 1 to 256"},
        {{"--title", "RFBL", "--ticket-hours", "-1"}, "--ticket-hours needs a number of hours above 0"},
        {{"--title", "RFBL", "--rate-limit-ticket", "fast"}, "--rate-limit-ticket needs requests a second"},
        {{"--title", "RFBL", "--local-location", "Berlin"}, "--local-location needs CITY,COUNTRY"},
        {{"--title", "RFBL", "--local-location", "Berlin,Germany"}, "is not a two-letter ISO 3166-1 code"},
        {{"--title", "RFBL", "--trusted-proxy", "lb.example"}, "--trusted-proxy needs an IP address"},
        {{"--title", "RFBL", "--sync", "sometimes"}, "--sync needs full or normal"},
        {{"--title", "RFBL", "--log-level", "loud"}, "--log-level needs debug, info"},
        {{"--title", "RFBL", "--bogus"}, "unknown option '--bogus'"},
        {{"import-locations"}, "import-locations needs the CSV file"},
        {{"import-locations", "x.csv", "--title", "RFBL"}, "import-locations takes only --db"},
    };
    for (const BadCommandLine& bad : cases) {
        std::string err;
        // Status 2 is for a command line that cannot be used; the tests below expect 1 when a
        // valid command fails in its work.
        EXPECT_EQ(run(bad.args, nullptr, &err), 2) << bad.message;
        EXPECT_NE(err.find(bad.message), std::string::npos) << err;
    }
}

TEST_F(ProgramTest, HelpAndVersion) {
    std::string out;
    EXPECT_EQ(run({"--help"}, &out), 0);
    for (const char* flag : {"--listen", "--db", "--title", "--ticket-hours", "--rate-limit-address",
                             "--rate-limit-ticket", "--local-location", "import-locations"})
        EXPECT_NE(out.find(flag), std::string::npos) << flag;
    EXPECT_EQ(run({"--version"}, &out), 0);
    // Compared as a whole, line end included, so nothing else may be printed with the version.
    EXPECT_EQ(out, "riffball-stats " RIFFBALL_VERSION "\n");
}

TEST_F(ProgramTest, AnUnusableDatabaseOrAddressIsAClearFailure) {
    std::string err;
    // The parent folders do not exist, so this also pins down that the service does not create
    // them.
    EXPECT_EQ(run({"--title", "RFBL", "--db", (folder_ / "missing" / "folder" / "s.db").string()}, nullptr, &err), 1);
    EXPECT_NE(err.find("cannot open the database"), std::string::npos) << err;
    auto first = serve({"--db", (folder_ / "a.db").string()});
    // Waiting for the port makes sure the first service holds it before the second one tries. The
    // second gets a database of its own, so the address is the one thing they compete for.
    const uint16_t port = first->port();
    EXPECT_EQ(run({"--title", "RFBL", "--db", (folder_ / "b.db").string(), "--listen",
                   "127.0.0.1:" + std::to_string(port)},
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << err;
}

TEST_F(ProgramTest, ImportedLocationsReachTheBoardsAndABadFileKeepsNone) {
    const std::string db = (folder_ / "stats.db").string();
    std::ofstream(folder_ / "good.csv") << "203.0.113.0,203.0.113.255,Berlin,DE\n2001:db8::,2001:db8::ff,Osaka,JP\n";
    std::ofstream(folder_ / "bad.csv") << "203.0.113.0,203.0.113.255,Paris,FR\n"
                                          "203.0.114.0,203.0.114.9,Nowhere\n"
                                          "1.2.3.4,1.2.3.0,Backwards,XX\n";
    std::string out, err;
    ASSERT_EQ(run({"import-locations", (folder_ / "good.csv").string(), "--db", db}, &out, &err), 0) << err;
    EXPECT_NE(out.find("imported 2 address ranges"), std::string::npos) << out;
    EXPECT_EQ(run({"import-locations", (folder_ / "bad.csv").string(), "--db", db}, &out, &err), 1);
    EXPECT_NE(err.find("bad.csv: line 2: needs 4 fields"), std::string::npos) << err;
    EXPECT_NE(err.find("bad.csv: line 3: the last address"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing imported"), std::string::npos) << err;
    EXPECT_EQ(run({"import-locations", (folder_ / "absent.csv").string(), "--db", db}, &out, &err), 1);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;

    // Berlin is still where the good file put it.
    auto service = serve({"--db", db, "--trusted-proxy", "127.0.0.1"});
    HttpClient client(service->port());
    const Answer login = client.post(
        "/v1/login", json{{"title", "RFBL"}, {"custom_id", "berliner"}, {"create_account", true}}.dump(), "",
        {{"X-Forwarded-For", "203.0.113.77"}});
    ASSERT_EQ(login.status, 200u) << login.raw;
    // With max_results 1 the answer is centred on the player who asks, so entries[0] is the player
    // who has just logged in.
    const Answer around = client.post(
        "/v1/leaderboard/around",
        json{{"statistic", "level"}, {"max_results", 1}, {"profile", {{"show_locations", true}}}},
        login.json["session_ticket"]);
    EXPECT_EQ(around.json["entries"][0]["profile"]["locations"], (json{{{"city", "Berlin"}, {"country", "DE"}}}));
}

TEST_F(ProgramTest, OneLogLineForEachRequestWithItsDuration) {
    auto service = serve({"--db", (folder_ / "stats.db").string(), "--local-location", "Berlin,DE"});
    HttpClient client(service->port());
    const Answer login =
        client.post("/v1/login", json{{"title", "RFBL"}, {"custom_id", "logged"}, {"create_account", true}});
    const std::string ticket = login.json["session_ticket"];
    client.post("/v1/statistics/get", json::object(), ticket);
    // A refused request has to be logged too; this one gives the line with 401 below.
    client.post("/v1/statistics/get", json::object(), "forged");
    service->signal(SIGTERM);
    // Waiting before reading the log makes sure its last lines are in the file. Status 0 shows
    // that the service handled SIGTERM; being ended by it would give 128 + 15 = 143.
    EXPECT_EQ(service->wait(), 0);
    const std::string log = service->err();
    EXPECT_TRUE(std::regex_search(log, std::regex(" info POST /v1/login 200 [0-9]+\\.[0-9]{3} ms 127\\.0\\.0\\.1\n")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(" info POST /v1/statistics/get 200 [0-9.]+ ms 127\\.0\\.0\\.1\n")));
    EXPECT_TRUE(std::regex_search(log, std::regex(" info POST /v1/statistics/get 401 [0-9.]+ ms 127\\.0\\.0\\.1\n")));
    // Whoever can read the log must not be able to take over a session with what is in it.
    EXPECT_EQ(log.find(ticket), std::string::npos) << "a ticket in the log";
    EXPECT_NE(log.find("info stopped"), std::string::npos) << log;
}

// Each writer moves its own player up one value at a time and remembers the last value the service
// acknowledged.
struct Writers {
    // The number of threads, and with it the number of players, as writer w uses the account
    // "writer-w" alone. No two writers therefore compete for one value.
    static constexpr int count = 6;
    // Set by the test thread and read by the writers between requests, hence atomic.
    std::atomic<bool> stop{false};
    // Slot w is written by writer w and read by the test thread. It starts at 0, which stands for
    // "nothing acknowledged", as the values sent begin at 1.
    std::array<std::atomic<int>, count> acknowledged{};
    std::vector<std::thread> threads;
    std::array<std::string, count> custom_ids;

    // The threads keep a pointer to this object, so it must stay where it is until join() returns.
    // join() must also be called before destruction, because destroying a running std::thread ends
    // the whole test program.
    void start(uint16_t port) {
        for (int w = 0; w < count; ++w) {
            // Filled in before the thread is started, so the thread can read it without a lock.
            custom_ids[static_cast<size_t>(w)] = "writer-" + std::to_string(w);
            threads.emplace_back([this, port, w] {
                // An exception that left the thread function would terminate the test program, and
                // a broken connection is the normal end here.
                try {
                    HttpClient client(port);
                    const Answer login = client.post(
                        "/v1/login", json{{"title", "RFBL"}, {"custom_id", custom_ids[static_cast<size_t>(w)]},
                                          {"create_account", true}});
                    // Leaves the slot at 0, which expect_kept later reports as a failure of this
                    // writer.
                    if (login.status != 200) return;
                    const std::string ticket = login.json["session_ticket"];
                    // The next value is sent after the answer to the last one, so a writer has at
                    // most one unanswered update at a time. expect_kept builds on this.
                    for (int value = 1; !stop && value < 100000; ++value) {
                        const Answer answer = client.post(
                            "/v1/statistics/update", json{{"statistics", {{{"name", "headbangs"}, {"value", value}}}}},
                            ticket);
                        if (answer.status != 200) return;
                        // Recorded after the 200 has arrived, so the slot may lag behind the
                        // database by one but does not run ahead of it.
                        acknowledged[static_cast<size_t>(w)] = value;
                    }
                } catch (const std::exception&) {
                    // The service went away mid-request: that request was never acknowledged.
                }
            });
        }
    }
    void join() {
        // Stops writers that are still being served; the others have already left on an error. The
        // flag has to be set before joining, or a healthy writer would go on until 100000.
        stop = true;
        for (auto& thread : threads) thread.join();
    }
    /// Every acknowledged value is stored; a value sent but not yet answered may be stored too.
    void expect_kept(uint16_t port) {
        // Call this after join(), when the acknowledged values no longer change, and with the port
        // of the restarted service.
        HttpClient client(port);
        for (int w = 0; w < count; ++w) {
            // With create_account false the login fails if the account itself was lost, instead of
            // quietly making a new one.
            const Answer login = client.post(
                "/v1/login",
                json{{"title", "RFBL"}, {"custom_id", custom_ids[static_cast<size_t>(w)]}, {"create_account", false}});
            ASSERT_EQ(login.status, 200u) << login.raw;
            const Answer read =
                client.post("/v1/statistics/get", json{{"names", {"headbangs"}}}, login.json["session_ticket"]);
            const int acked = acknowledged[static_cast<size_t>(w)];
            // Without this, a run in which no update got through would prove nothing about what is
            // kept.
            ASSERT_GT(acked, 0) << "writer " << w << " got no update through";
            const int stored = read.json["statistics"][0]["value"];
            // Suppose 41 was acknowledged and 42 was sent when the service ended. 42 may have been
            // stored before its answer was lost, so 41 and 42 both pass; 40 would be a lost
            // update, and 43 was not sent.
            EXPECT_TRUE(stored == acked || stored == acked + 1)
                << "writer " << w << ": acknowledged " << acked << ", stored " << stored;
        }
    }
};

class ProgramOnBothBackends : public ProgramTest, public testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can use database_
        // without checking it for null. SQLite runs are not affected.
        if (GetParam() == Backend::postgres && !postgres_server()) GTEST_SKIP() << no_postgres_message;
        database_ = std::make_unique<TestDatabase>(GetParam());
    }
    // Belongs to the fixture, not to a service, so it outlasts the first process and the restarted
    // one reads the same data.
    std::unique_ptr<TestDatabase> database_;
};

TEST_P(ProgramOnBothBackends, AcknowledgedUpdatesSurviveKill9) {
    auto service = serve({"--db", database_->address()});
    Writers writers;
    writers.start(service->port());
    // Long enough for the writers to log in and be in the middle of their updates. They are not
    // told to stop before the kill, so it can land at any point of a request.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    service->signal(SIGKILL);
    // 137 confirms that the kill ended the service, and that it had not stopped by itself earlier.
    EXPECT_EQ(service->wait(), 128 + SIGKILL);
    writers.join();

    // A new process on the same database has to recover from whatever the killed one left behind.
    auto again = serve({"--db", database_->address()});
    writers.expect_kept(again->port());
}

TEST_P(ProgramOnBothBackends, SigtermLetsRequestsInProgressFinish) {
    auto service = serve({"--db", database_->address()});
    Writers writers;
    writers.start(service->port());
    // The writers are still sending when the signal arrives, so the service has to shut down under
    // load.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    service->signal(SIGTERM);
    EXPECT_EQ(service->wait(), 0) << service->err();
    writers.join();
    // Read after wait(), so the log is complete. Both lines are needed: "stopping" shows that the
    // shutdown began, "stopped" that it reached its end.
    const std::string log = service->err();
    EXPECT_NE(log.find("info stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("info stopped"), std::string::npos) << log;

    auto again = serve({"--db", database_->address()});
    // The same check as after a kill: an orderly stop must not lose an acknowledged update either.
    writers.expect_kept(again->port());
}

INSTANTIATE_TEST_SUITE_P(Backends, ProgramOnBothBackends, testing::Values(Backend::sqlite, Backend::postgres),
                         backend_name);

}  // namespace
}  // namespace stats_test
