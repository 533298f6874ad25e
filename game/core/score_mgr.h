// The game state record: everything that outlives a single stage object, in static fields
// that any behaviour reads and writes directly. Scene loads never reset it.
#pragma once

#include <cstdint>

#include "runtime/object/behaviour.h"

class Score_Mgr : public rt::Behaviour {
public:
    static inline int32_t take = 1;                    // the current attempt at the level
    static inline int32_t remaining_collectibles = 0;  // stage targets lit in this attempt
    static inline int32_t play_time = 0;               // seconds left on the level timer
    static inline int32_t free_time = 0;               // bonus seconds earned, not yet shown
    static inline int32_t level = 0;                   // levels won; saved as "level"
    static inline int32_t level_to_load = 2;           // build index the loading scene loads next
    static inline int32_t headbangs = 0;               // total headbangs; saved as "headbangs"
    static inline int32_t balls_in_play = 0;           // balls on the stage
    static inline bool win_level_1_won = false;
    static inline bool win_level_2_won = false;
    static inline bool win_level_3_won = false;
    static inline bool win_level_4_won = false;
    static inline bool listen_song_1_completed = false;
    static inline bool listen_song_2_completed = false;
    static inline bool headbang_100_completed = false;  // not saved
    static inline bool win_13_completed = false;        // not saved
    static inline bool is_visor_avatar_initialized = false;
    static inline bool is_visor_avatar_texture_loaded = false;
};
