// Turns the player's level into the headset platform's level achievements. The platform keeps
// the unlocked state; nothing is stored here.
#pragma once

#include "runtime/object/behaviour.h"

class Visor_Achievements : public rt::Behaviour {
public:
    /// Starts the platform services when nothing earlier in the game has.
    void on_create() override;
    /// Asks the platform to unlock every milestone the current level has reached, in ascending
    /// order, on every call; a repeated unlock changes nothing there.
    void RecordAchievementComplete();

private:
    static constexpr const char* achievement_level_1_complete = "level_1_complete";
    static constexpr const char* achievement_level_2_complete = "level_2_complete";
    static constexpr const char* achievement_level_3_complete = "level_3_complete";
    static constexpr const char* achievement_level_10_complete = "level_10_complete";
    static constexpr const char* achievement_level_20_complete = "level_20_complete";
    static constexpr const char* achievement_level_30_complete = "level_30_complete";
    static constexpr const char* achievement_level_100_complete = "level_100_complete";
};
