// The game's link to the online statistics service, on the object tagged "skyboard". On start
// it logs the device in (creating its account on first use), reconciles the level and the
// headbang total with the service (the greater value wins on both sides: a greater local value
// is sent, a greater or equal service value is taken over and saved), and writes the top-100
// boards of both into the venue's labels. The level display and the headbang counter ask it to
// reconcile again after each won level and every fifth headbang.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/online/stats_client.h"

class SkyboardLogin : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> level_value_ui;  // optional: shows the level after the service's replaces it
    rt::Ref<rt::TextLabel> hb_city;         // the headbang board's columns
    rt::Ref<rt::TextLabel> hb_country;
    rt::Ref<rt::TextLabel> hb_score;
    rt::Ref<rt::TextLabel> win_city;  // the level board's columns
    rt::Ref<rt::TextLabel> win_country;
    rt::Ref<rt::TextLabel> win_score;
    int32_t common_int_for_leaderboard = 100;  // entries asked for per board, and rows written

    void on_start() override;

    /// Logs the device in with its unique identifier, creating the account when there is none.
    /// A failed login is silent; the next comparison tries again.
    void login_skyboard();
    /// Reads the service's "level" and keeps the greater of it and the local level on both sides;
    /// without a session it logs in instead, and the comparison runs again after the login.
    void compare_and_set_cloudlevel_to_scoremanagerlevel();
    /// Sends the local level as "level"; a failure is ignored (the next comparison sends again).
    void skyboard_set_level_value();
    /// Creates "level" on the service with the value the update record holds (not refreshed).
    void Add_Level_Statistic();
    /// The same three for "headbangs".
    void compare_and_set_skyboard_headbangs_to_scoremgr_headbangs();
    void skyboard_set_headbangs_value();
    void Add_Headbang_Statistic();

private:
    void Leaderboards_Make_Automated();
    void on_login(const rt::LoginResult& result);
    void on_level_statistics(const std::vector<rt::StatisticValue>& statistics);
    void on_headbang_statistics(const std::vector<rt::StatisticValue>& statistics);
    void on_level_board(const std::vector<rt::LeaderboardEntry>& entries);
    void on_headbang_board(const std::vector<rt::LeaderboardEntry>& entries);

    std::string _skyboardid;     // the service's player identifier from the last login
    std::string _sessionticket;  // the session ticket from the last login
    int32_t _level_skyboard = 0;      // the last "level" read from the service
    int32_t _headbangs_skyboard = 0;  // the last "headbangs" read from the service
    std::vector<std::string> _request_list_levelstats;
    std::vector<std::string> _request_list_headbang_stats;
    // Each list holds its record itself: refreshing the record's value changes what it sends.
    std::vector<std::shared_ptr<rt::StatisticUpdate>> _request_list_stastisticupdate_level;
    std::vector<std::shared_ptr<rt::StatisticUpdate>> _request_list_stastisticupdate_headbangs;
    std::shared_ptr<rt::StatisticUpdate> _statupdate_level;
    std::shared_ptr<rt::StatisticUpdate> _statupdate_headbangs;
};
