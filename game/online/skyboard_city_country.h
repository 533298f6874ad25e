// A small board of the player alone: the city and country the statistics service knows the
// player by. It logs in by itself on start and asks once for the player's own entry of the
// "level" board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/online/stats_client.h"

class Skyboard_CityCountry : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> win_city;     // the player's city
    rt::Ref<rt::TextLabel> win_country;  // the player's country code
    int32_t common_int_for_leaderboard = 1;  // entries asked for, and rows written

    void on_start() override;
    /// Logs the device in; a failed login is silent and leaves the labels as the scene set them.
    void login_skyboard();

protected:
    /// Writes the player's entry into the labels.
    virtual void on_board(const std::vector<rt::LeaderboardEntry>& entries);

private:
    void Leaderboards_Make_Automated();
    void on_login(const rt::LoginResult& result);

    std::string _skyboardid;
    std::string _sessionticket;
};
