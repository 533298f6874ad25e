// The command line of riffball-stats.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stats/api/service.h"
#include "stats/base/log.h"
#include "stats/http/server.h"

namespace stats {

struct StatsOptions {
    enum class Command { serve, import_locations } command = Command::serve;
    std::filesystem::path locations_file;  // for import-locations
    std::string db = "riffball-stats.db";  // a SQLite file, or a postgresql:// address
    bool sqlite_sync_full = false;         // --sync full|normal
    ServerSettings server;
    ServiceSettings service;
    LogLevel log_level = LogLevel::info;
    bool show_help = false;
    bool show_version = false;
};

/// Parses `args` (without the program name). On a bad or unknown flag answers false with `error`
/// set to one line that says what is wrong.
bool parse_stats_options(const std::vector<std::string>& args, StatsOptions& out, std::string& error);

/// The text --help prints.
std::string stats_usage_text();

}  // namespace stats
