// The statistics service inside the game's own process, for players who have no hosted one: the
// real riffball-stats on a SQLite file in the data folder, listening on 127.0.0.1 at a free port,
// so a fresh install has working boards that hold the local player. Pointing the settings'
// stats_url at a hosted service replaces it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "stats/api/service.h"

namespace stats {
class HttpServer;
class Logger;
class Storage;
}  // namespace stats

class LocalStatsService {
public:
    /// Starts the service on `db_file` (made with its folder when missing) with `settings` (the
    /// titles it accepts, ...). Null, with `error` saying why, when the file cannot be opened or
    /// no port can be listened on.
    static std::unique_ptr<LocalStatsService> start(const std::filesystem::path& db_file,
                                                    stats::ServiceSettings settings, std::string& error);
    /// Stops it: the requests in progress are answered first, the last writes committed.
    ~LocalStatsService();
    LocalStatsService(const LocalStatsService&) = delete;
    LocalStatsService& operator=(const LocalStatsService&) = delete;

    /// Where the game's client reaches it: http://127.0.0.1:PORT.
    std::string url() const;
    uint16_t port() const;
    stats::Storage& storage() { return *storage_; }

    /// The file the game keeps its own service's database in, inside a data folder.
    static std::filesystem::path db_file(const std::filesystem::path& data_dir) { return data_dir / "stats.db"; }

private:
    LocalStatsService() = default;

    std::unique_ptr<stats::Logger> log_;
    std::unique_ptr<stats::Storage> storage_;
    std::unique_ptr<stats::Service> service_;
    std::unique_ptr<stats::HttpServer> server_;
};
