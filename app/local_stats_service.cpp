#include "local_stats_service.h"

#include "stats/base/log.h"
#include "stats/http/server.h"
#include "stats/storage/storage.h"

std::unique_ptr<LocalStatsService> LocalStatsService::start(const std::filesystem::path& db_file,
                                                            stats::ServiceSettings settings, std::string& error) {
    std::unique_ptr<LocalStatsService> local(new LocalStatsService);
    std::error_code ec;
    if (!db_file.parent_path().empty()) std::filesystem::create_directories(db_file.parent_path(), ec);
    // Only its failures reach the game's standard error; a line per request would drown the game's own.
    local->log_ = std::make_unique<stats::Logger>(stats::LogLevel::error);
    try {
        local->storage_ = stats::Storage::open(db_file.string(), 1);
    } catch (const std::exception& e) {
        error = "cannot open " + db_file.string() + ": " + e.what();
        return nullptr;
    }
    local->service_ = std::make_unique<stats::Service>(std::move(settings), *local->storage_, *local->log_);
    // One thread answers the one player; the game's connections stay open between requests.
    stats::ServerSettings server;
    server.host = "127.0.0.1";
    server.port = 0;
    server.threads = 1;
    local->server_ = std::make_unique<stats::HttpServer>(server, *local->service_, *local->log_);
    try {
        local->server_->start();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    local->service_->delete_expired_sessions();
    return local;
}

LocalStatsService::~LocalStatsService() {
    if (server_) server_->stop();
    // The storage's threads may still hold the answer callbacks of connections, which reach into
    // the server as they go: they end first, with the last writes committed.
    storage_.reset();
    service_.reset();
    server_.reset();
}

uint16_t LocalStatsService::port() const { return server_->port(); }

std::string LocalStatsService::url() const { return "http://127.0.0.1:" + std::to_string(port()); }
