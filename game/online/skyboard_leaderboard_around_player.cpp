#include "game/online/skyboard_leaderboard_around_player.h"

#include "game/core/score_mgr.h"
#include "game/online/skyboard_common.h"
#include "runtime/scene/type_registry.h"

void Skyboard_LeaderboardAroundPlayer::on_start() {
    rt::stats().set_title_id(rt::stats().identity().title_id);
    login_skyboard();
}

void Skyboard_LeaderboardAroundPlayer::login_skyboard() {
    rt::stats().login_with_custom_id(
        device_login_request(),
        [self = rt::Ref<Skyboard_LeaderboardAroundPlayer>(this)](const rt::LoginResult& result) {
            if (self) self->on_login(result);
        },
        [](const rt::StatsError&) {});
}

void Skyboard_LeaderboardAroundPlayer::on_login(const rt::LoginResult& result) {
    _skyboardid = result.player_id;
    _sessionticket = result.session_ticket;
    Leaderboards_Make_Automated();
}

void Skyboard_LeaderboardAroundPlayer::Leaderboards_Make_Automated() {
    if (!rt::stats().is_logged_in()) return;
    rt::stats().get_leaderboard_around_player(
        {.statistic_name = "level",
         .max_results_count = common_int_for_leaderboard,
         .player_id = {},  // the logged-in player
         .profile_constraints = {.show_locations = true}},
        [self = rt::Ref<Skyboard_LeaderboardAroundPlayer>(this)](const std::vector<rt::LeaderboardEntry>& entries) {
            if (self) self->on_board(entries);
        },
        log_stats_error);
}

void Skyboard_LeaderboardAroundPlayer::on_board(const std::vector<rt::LeaderboardEntry>& entries) {
    if (!win_score) return;
    Board_Columns columns = board_columns(entries, common_int_for_leaderboard);
    if (win_city) win_city->text = std::move(columns.city);
    if (win_country) win_country->text = std::move(columns.country);
    // The level held on this device, not the entry's value.
    win_score->text = std::to_string(Score_Mgr::level);
}

namespace {
const rt::Registration<Skyboard_LeaderboardAroundPlayer> registration("Skyboard_LeaderboardAroundPlayer", [](auto& t) {
    t.field("win_city", &Skyboard_LeaderboardAroundPlayer::win_city);
    t.field("win_country", &Skyboard_LeaderboardAroundPlayer::win_country);
    t.field("win_score", &Skyboard_LeaderboardAroundPlayer::win_score);
    t.field("common_int_for_leaderboard", &Skyboard_LeaderboardAroundPlayer::common_int_for_leaderboard);
    t.operation("login_skyboard", &Skyboard_LeaderboardAroundPlayer::login_skyboard);
});
}
