// Internal to the statistics client: the JSON bodies of its requests and the readers of the
// service's answers (docs/stats-service.md). A reader checks every member it takes for its type
// and range, so an answer that is not the service's is reported, never half taken.
#pragma once

#include <string>
#include <vector>

#include "runtime/online/stats_client.h"

namespace rt::stats_json {

std::string login_body(const std::string& title_id, const LoginWithCustomIdRequest& request);
std::string statistics_get_body(const std::vector<std::string>& names);
std::string statistics_update_body(const std::vector<StatisticUpdate>& statistics);
std::string leaderboard_body(const LeaderboardRequest& request);
std::string leaderboard_around_body(const LeaderboardAroundPlayerRequest& request);

// Each reads a 2xx answer's body; false, with `problem` saying what is wrong, when it is not the
// service's answer.
bool read_login(const std::string& body, LoginResult& out, std::string& problem);
bool read_statistics(const std::string& body, std::vector<StatisticValue>& out, std::string& problem);
bool read_entries(const std::string& body, std::vector<LeaderboardEntry>& out, std::string& problem);

/// Fills `error`'s code, message and details from an error answer's body; false when the body is
/// not the service's error.
bool read_error(const std::string& body, StatsError& error);

}  // namespace rt::stats_json
