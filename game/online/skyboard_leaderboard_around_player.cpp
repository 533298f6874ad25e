/*
 * Runs the inherited board handler, then writes the level from local game state into one more
 * label.
 */
#include "game/online/skyboard_leaderboard_around_player.h"

#include <string>

#include "game/core/score_mgr.h"
#include "runtime/scene/type_registry.h"

void Skyboard_LeaderboardAroundPlayer::on_board(const std::vector<rt::LeaderboardEntry>& entries) {
    // The check comes before the base call, so without a score label the inherited handler does
    // not run either.
    if (!win_score) return;
    Skyboard_CityCountry::on_board(entries);
    // The level held on this device, not the entry's value.
    win_score->text = std::to_string(Score_Mgr::level);
}

namespace {
const rt::Registration<Skyboard_LeaderboardAroundPlayer> registration("Skyboard_LeaderboardAroundPlayer", [](auto& t) {
    using Self = Skyboard_LeaderboardAroundPlayer;
    // A pointer to an inherited member has the base class's type; the casts make it a pointer to a
    // member of Self.
    t.field("win_city", static_cast<rt::Ref<rt::TextLabel> Self::*>(&Self::win_city));
    t.field("win_country", static_cast<rt::Ref<rt::TextLabel> Self::*>(&Self::win_country));
    t.field("win_score", &Self::win_score);
    t.field("common_int_for_leaderboard", static_cast<int32_t Self::*>(&Self::common_int_for_leaderboard));
    t.operation("login_skyboard", static_cast<void (Self::*)()>(&Self::login_skyboard));
});
}
