// A small board of the player alone: the city and country the statistics service knows the
// player by, and the level held on this device. It logs in and asks as Skyboard_CityCountry does.
#pragma once

#include "game/online/skyboard_city_country.h"

class Skyboard_LeaderboardAroundPlayer : public Skyboard_CityCountry {
public:
    rt::Ref<rt::TextLabel> win_score;  // the player's level, as held on this device

protected:
    /// Writes nothing without its level label.
    void on_board(const std::vector<rt::LeaderboardEntry>& entries) override;
};
