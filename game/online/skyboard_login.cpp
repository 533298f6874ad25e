/*
 * Keeps two local totals in step with the statistics service and fills two boards from it.
 * on_start prepares the update records and request lists, then logs in; a successful login reaches
 * on_login, which starts a comparison for each total and asks for both boards. A comparison reads
 * one statistic and then either sends the local value through its update record or copies the
 * service's value into Score_Mgr and the saved progress. Answers arrive in callbacks that hold a
 * reference to the behaviour and test it first, because the scene may have ended by then.
 */
#include "game/online/skyboard_login.h"

#include "game/core/saved_progress.h"
#include "game/core/score_mgr.h"
#include "game/online/skyboard_common.h"
#include "runtime/app/engine.h"
#include "runtime/scene/type_registry.h"

namespace {

constexpr const char* statistic_level = "level";
constexpr const char* statistic_headbangs = "headbangs";

// Passed where a failure leaves no log line: the login and the two sends that follow a comparison.
void ignore(const rt::StatsError&) {}

// Copies each record as it stands at the call, so a later refresh of a shared record does not
// change a request already built. The pointers must not be null; on_start fills the lists with
// records it has just made.
std::vector<rt::StatisticUpdate> values_of(const std::vector<std::shared_ptr<rt::StatisticUpdate>>& list) {
    std::vector<rt::StatisticUpdate> values;
    for (const auto& record : list) values.push_back(*record);
    return values;
}

// In a scene without the level display or the headbang counter nothing has loaded the saved
// values into the game state; a service value taken over a game state of 0 would then be saved
// over greater progress. The saved value counts as the local one wherever it is the greater.
void keep_saved_value(const char* key, int32_t& local) {
    // A missing key leaves the local value alone. With 12 saved, a local 0 becomes 12, while a
    // local 15 stays 15.
    if (rt::store().has(key) && rt::store().get(key) > local) local = rt::store().get(key);
}

}  // namespace

void SkyboardLogin::on_start() {
    // Set before the login, because the login request carries the client's title identifier.
    rt::stats().set_title_id(rt::stats().identity().title_id);
    // Both totals are raised before the records below copy them and before the login, whose answer
    // is compared with them.
    keep_saved_value(saved_progress::level, Score_Mgr::level);
    keep_saved_value(saved_progress::headbangs, Score_Mgr::headbangs);
    _statupdate_level = std::make_shared<rt::StatisticUpdate>(rt::StatisticUpdate{statistic_level, Score_Mgr::level});
    _statupdate_headbangs =
        std::make_shared<rt::StatisticUpdate>(rt::StatisticUpdate{statistic_headbangs, Score_Mgr::headbangs});
    _request_list_stastisticupdate_level = {_statupdate_level};
    _request_list_stastisticupdate_headbangs = {_statupdate_headbangs};
    _request_list_levelstats.push_back(statistic_level);
    _request_list_headbang_stats.push_back(statistic_headbangs);
    // Comes last: the login's answer uses the records and lists filled above.
    login_skyboard();
}

void SkyboardLogin::login_skyboard() {
    // The answer may come after this scene is gone: the session stays in the client all the same.
    rt::stats().login_with_custom_id(
        device_login_request(),
        [self = rt::Ref<SkyboardLogin>(this)](const rt::LoginResult& result) {
            // The reference is empty once the behaviour is gone, and the result is then dropped
            // here.
            if (self) self->on_login(result);
        },
        ignore);
}

void SkyboardLogin::on_login(const rt::LoginResult& result) {
    _skyboardid = result.player_id;
    _sessionticket = result.session_ticket;
    // None of these requests waits for another's answer, so a board can still show the player's
    // value from before a send.
    compare_and_set_cloudlevel_to_scoremanagerlevel();
    compare_and_set_skyboard_headbangs_to_scoremgr_headbangs();
    Leaderboards_Make_Automated();
}

// --- Level -------------------------------------------------------------------------------------

void SkyboardLogin::compare_and_set_cloudlevel_to_scoremanagerlevel() {
    if (!_statupdate_level) return;  // asked before start: the link is not set up yet
    // A successful login runs this comparison again through on_login, so there is nothing more to
    // do here.
    if (!rt::stats().is_logged_in()) {
        login_skyboard();
        return;
    }
    rt::stats().get_player_statistics(
        _request_list_levelstats,
        [self = rt::Ref<SkyboardLogin>(this)](const std::vector<rt::StatisticValue>& statistics) {
            if (self) self->on_level_statistics(statistics);
        },
        log_stats_error);
}

void SkyboardLogin::on_level_statistics(const std::vector<rt::StatisticValue>& statistics) {
    // With no statistic on the service, _level_skyboard keeps its last value, 0 at first. A local
    // level above 0 is therefore also sent by the comparison below.
    if (statistics.empty()) {
        Add_Level_Statistic();
    } else {
        _level_skyboard = statistics.front().value;
    }
    // Only a strictly greater local level is sent. With 3 on the service and 5 here, 5 is sent;
    // with 7 on the service, the local level, the label and the saved value become 7. Equal values
    // take the second path too.
    if (_level_skyboard < Score_Mgr::level) {
        skyboard_set_level_value();
        return;
    }
    Score_Mgr::level = _level_skyboard;
    if (level_value_ui) level_value_ui->text = std::to_string(Score_Mgr::level);
    saved_progress::save(saved_progress::level, Score_Mgr::level);
}

void SkyboardLogin::skyboard_set_level_value() {
    if (!_statupdate_level) return;
    // The record must be refreshed before values_of copies it, or the level from the last refresh
    // would be sent.
    _statupdate_level->value = Score_Mgr::level;
    rt::stats().update_player_statistics(values_of(_request_list_stastisticupdate_level), nullptr, ignore);
}

void SkyboardLogin::Add_Level_Statistic() {
    if (!rt::stats().is_logged_in() || !_statupdate_level) return;
    rt::stats().update_player_statistics(values_of(_request_list_stastisticupdate_level), nullptr, log_stats_error);
}

// --- Headbangs ---------------------------------------------------------------------------------

void SkyboardLogin::compare_and_set_skyboard_headbangs_to_scoremgr_headbangs() {
    // The record is made in on_start, so it is null when another behaviour asks earlier.
    if (!_statupdate_headbangs) return;
    if (!rt::stats().is_logged_in()) {
        login_skyboard();
        return;
    }
    rt::stats().get_player_statistics(
        _request_list_headbang_stats,
        [self = rt::Ref<SkyboardLogin>(this)](const std::vector<rt::StatisticValue>& statistics) {
            if (self) self->on_headbang_statistics(statistics);
        },
        log_stats_error);
}

void SkyboardLogin::on_headbang_statistics(const std::vector<rt::StatisticValue>& statistics) {
    if (statistics.empty()) {
        Add_Headbang_Statistic();
    } else {
        _headbangs_skyboard = statistics.front().value;
    }
    // With 40 on the service and 55 here, 55 is sent; with 60 on the service, 60 is taken over and
    // saved.
    if (_headbangs_skyboard < Score_Mgr::headbangs) {
        skyboard_set_headbangs_value();
        return;
    }
    // The headbang label belongs to the counter, which shows the total at the next headbang.
    Score_Mgr::headbangs = _headbangs_skyboard;
    saved_progress::save(saved_progress::headbangs, Score_Mgr::headbangs);
}

void SkyboardLogin::skyboard_set_headbangs_value() {
    if (!_statupdate_headbangs) return;
    // Same order as for the level: refresh the shared record, then copy it into the request.
    _statupdate_headbangs->value = Score_Mgr::headbangs;
    rt::stats().update_player_statistics(values_of(_request_list_stastisticupdate_headbangs), nullptr, ignore);
}

void SkyboardLogin::Add_Headbang_Statistic() {
    // Unlike the comparison, this does not start a login when there is no session; it just
    // returns.
    if (!rt::stats().is_logged_in() || !_statupdate_headbangs) return;
    rt::stats().update_player_statistics(values_of(_request_list_stastisticupdate_headbangs), nullptr, log_stats_error);
}

// --- Boards ------------------------------------------------------------------------------------

void SkyboardLogin::Leaderboards_Make_Automated() {
    if (!rt::stats().is_logged_in()) return;
    // Asks for the locations in each entry's profile, from which the city and country columns are
    // made.
    const rt::PlayerProfileConstraints locations_only{.show_locations = true};
    const rt::Ref<SkyboardLogin> self(this);
    rt::stats().get_leaderboard(
        {.statistic_name = statistic_level,
         .start_position = 0,
         .max_results_count = common_int_for_leaderboard,
         .profile_constraints = locations_only},
        [self](const std::vector<rt::LeaderboardEntry>& entries) {
            if (self) self->on_level_board(entries);
        },
        log_stats_error);
    rt::stats().get_leaderboard(
        {.statistic_name = statistic_headbangs,
         .start_position = 0,
         .max_results_count = common_int_for_leaderboard,
         .profile_constraints = locations_only},
        [self](const std::vector<rt::LeaderboardEntry>& entries) {
            if (self) self->on_headbang_board(entries);
        },
        log_stats_error);
}

void SkyboardLogin::on_level_board(const std::vector<rt::LeaderboardEntry>& entries) {
    // The value label decides for the whole board: without it the city and country labels keep
    // their text too.
    if (!win_score) return;
    // The limit is the one used in the request, so at 100 no more than 100 lines are written per
    // column. The columns are local, so their texts can be moved into the labels.
    Board_Columns columns = board_columns(entries, common_int_for_leaderboard);
    if (win_city) win_city->text = std::move(columns.city);
    if (win_country) win_country->text = std::move(columns.country);
    win_score->text = std::move(columns.value);
}

void SkyboardLogin::on_headbang_board(const std::vector<rt::LeaderboardEntry>& entries) {
    // As for the level board, no value label means no columns at all.
    if (!hb_score) return;
    Board_Columns columns = board_columns(entries, common_int_for_leaderboard);
    if (hb_city) hb_city->text = std::move(columns.city);
    if (hb_country) hb_country->text = std::move(columns.country);
    hb_score->text = std::move(columns.value);
}

namespace {
const rt::Registration<SkyboardLogin> registration("SkyboardLogin", [](auto& t) {
    t.field("level_value_ui", &SkyboardLogin::level_value_ui);
    t.field("hb_city", &SkyboardLogin::hb_city);
    t.field("hb_country", &SkyboardLogin::hb_country);
    t.field("hb_score", &SkyboardLogin::hb_score);
    t.field("win_city", &SkyboardLogin::win_city);
    t.field("win_country", &SkyboardLogin::win_country);
    t.field("win_score", &SkyboardLogin::win_score);
    t.field("common_int_for_leaderboard", &SkyboardLogin::common_int_for_leaderboard);
    t.operation("login_skyboard", &SkyboardLogin::login_skyboard);
    t.operation("compare_and_set_cloudlevel_to_scoremanagerlevel",
                &SkyboardLogin::compare_and_set_cloudlevel_to_scoremanagerlevel);
    t.operation("compare_and_set_skyboard_headbangs_to_scoremgr_headbangs",
                &SkyboardLogin::compare_and_set_skyboard_headbangs_to_scoremgr_headbangs);
});
}
