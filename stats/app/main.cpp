// riffball-stats: the statistics and leaderboard service of the game, or the import of the table
// of locations into its database. docs/stats-service.md tells how to run and deploy it.
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iostream>

#include "stats/api/service.h"
#include "stats/app/options.h"
#include "stats/http/server.h"
#include "stats/locations/location_csv.h"
#include "stats/storage/storage.h"

namespace {

using namespace stats;

constexpr int expired_sessions_every_s = 600;
constexpr int database_threads_per_server_thread = 4;

// Idle keep-alive connections are sockets: allow as many as the system lets this process have.
void raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int import_locations(const StatsOptions& options) {
    std::ifstream in(options.locations_file, std::ios::binary);
    if (!in) {
        std::cerr << "riffball-stats: cannot open " << options.locations_file.string() << "\n";
        return 1;
    }
    std::vector<LocationRange> ranges;
    std::vector<std::string> problems;
    if (!read_location_csv(in, ranges, problems)) {
        for (const std::string& problem : problems)
            std::cerr << "riffball-stats: " << options.locations_file.string() << ": " << problem << "\n";
        std::cerr << "riffball-stats: nothing imported: the database keeps the ranges it had\n";
        return 1;
    }
    try {
        const auto storage = Storage::open(options.db, 1, options.sqlite_sync_full);
        storage->replace_locations(ranges);
        std::cout << "riffball-stats: imported " << ranges.size() << " address ranges from "
                  << options.locations_file.string() << "\n";
        return 0;
    } catch (const SqlError& e) {
        std::cerr << "riffball-stats: cannot import into " << options.db << ": " << e.what() << "\n";
        return 1;
    }
}

int serve(StatsOptions& options) {
    Logger log(options.log_level);
    // Every thread started from here on leaves SIGTERM and SIGINT to the wait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    raise_descriptor_limit();

    std::unique_ptr<Storage> storage;
    // With PostgreSQL each request waits for round trips to the database: threads of their own wait,
    // a few for each server thread, on a connection each, and the writer on one more.
    const int database_threads = database_threads_per_server_thread * options.server.threads;
    try {
        storage = Storage::open(options.db, database_threads + 1, options.sqlite_sync_full);
    } catch (const SqlError& e) {
        std::cerr << "riffball-stats: cannot open the database " << options.db << ": " << e.what() << "\n";
        return 1;
    }
    if (storage->kind() == "postgresql") options.service.database_threads = database_threads;
    Service service(options.service, *storage, log);
    HttpServer server(options.server, service, log);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "riffball-stats: " << e.what() << "\n";
        return 1;
    }
    std::string titles;
    for (const std::string& title : options.service.titles) titles += (titles.empty() ? "" : ",") + title;
    log.write(LogLevel::info, "riffball-stats " RIFFBALL_VERSION " listening on " + options.server.host + ":" +
                                  std::to_string(server.port()) + " with " + std::to_string(options.server.threads) +
                                  " threads, " + std::string(storage->kind()) + " storage, titles " + titles);

    service.delete_expired_sessions();
    const timespec tick{expired_sessions_every_s, 0};
    for (;;) {
        const int signal = sigtimedwait(&stop_signals, nullptr, &tick);
        if (signal == SIGTERM || signal == SIGINT) break;
        if (signal < 0 && errno == EAGAIN) service.delete_expired_sessions();
    }
    log.write(LogLevel::info, "stopping: finishing the requests in progress");
    server.stop();
    storage.reset();  // the last writes are committed before it closes
    log.write(LogLevel::info, "stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    StatsOptions options;
    std::string error;
    if (!parse_stats_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "riffball-stats: " << error << "\n(riffball-stats --help lists the options)\n";
        return 2;
    }
    if (options.show_help) {
        std::cout << stats_usage_text();
        return 0;
    }
    if (options.show_version) {
        std::cout << "riffball-stats " << RIFFBALL_VERSION << "\n";
        return 0;
    }
    if (options.command == StatsOptions::Command::import_locations) return import_locations(options);
    return serve(options);
}
