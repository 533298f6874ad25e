/*
 * Fills two labels through a chain of requests: start logs in, a successful login asks for the
 * board, and the board's answer writes the labels. Each reply starts the next step, so a failure
 * ends the chain and the labels keep their text. A failed login is dropped silently, while a
 * failed board request goes to log_stats_error.
 */
#include "game/online/skyboard_city_country.h"

#include "game/online/skyboard_common.h"
#include "runtime/scene/type_registry.h"

void Skyboard_CityCountry::on_start() {
    // Set before the login because device_login_request reads the title id back from the client.
    rt::stats().set_title_id(rt::stats().identity().title_id);
    login_skyboard();
}

void Skyboard_CityCountry::login_skyboard() {
    rt::stats().login_with_custom_id(
        device_login_request(),
        [self = rt::Ref<Skyboard_CityCountry>(this)](const rt::LoginResult& result) {
            // The reply may come later, so the callback tests its handle before use.
            if (self) self->on_login(result);
        },
        [](const rt::StatsError&) {});
}

void Skyboard_CityCountry::on_login(const rt::LoginResult& result) {
    _skyboardid = result.player_id;
    _sessionticket = result.session_ticket;
    Leaderboards_Make_Automated();
}

void Skyboard_CityCountry::Leaderboards_Make_Automated() {
    if (!rt::stats().is_logged_in()) return;
    rt::stats().get_leaderboard_around_player(
        {.statistic_name = "level",
         .max_results_count = common_int_for_leaderboard,
         .player_id = {},  // the logged-in player
         .profile_constraints = {.show_locations = true}},
        [self = rt::Ref<Skyboard_CityCountry>(this)](const std::vector<rt::LeaderboardEntry>& entries) {
            if (self) self->on_board(entries);
        },
        log_stats_error);
}

void Skyboard_CityCountry::on_board(const std::vector<rt::LeaderboardEntry>& entries) {
    // The same number caps the request and the rows, so a longer answer is cut to it.
    Board_Columns columns = board_columns(entries, common_int_for_leaderboard);
    if (win_city) win_city->text = std::move(columns.city);
    if (win_country) win_country->text = std::move(columns.country);
}

namespace {
const rt::Registration<Skyboard_CityCountry> registration("Skyboard_CityCountry", [](auto& t) {
    t.field("win_city", &Skyboard_CityCountry::win_city);
    t.field("win_country", &Skyboard_CityCountry::win_country);
    t.field("common_int_for_leaderboard", &Skyboard_CityCountry::common_int_for_leaderboard);
    t.operation("login_skyboard", &Skyboard_CityCountry::login_skyboard);
});
}
