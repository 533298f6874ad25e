// The saved keys of the game state record and the two ways they move: a writer saves at once,
// an owner loads on creation only when the store has the key.
#pragma once

#include <cstdint>

namespace saved_progress {

inline constexpr const char* level = "level";
inline constexpr const char* headbangs = "headbangs";
inline constexpr const char* win_level_won[] = {"win_level_1_won", "win_level_2_won", "win_level_3_won",
                                                "win_level_4_won"};
inline constexpr const char* listen_song_1_completed = "listen_song_1_completed";
inline constexpr const char* listen_song_2_completed = "listen_song_2_completed";

/// Sets `key` to `value` and saves the store before returning. The caller has already written
/// the record field.
void save(const char* key, int32_t value);
inline void save(const char* key, bool flag) { save(key, flag ? int32_t{1} : int32_t{0}); }

/// Loads a counter: unchanged when the store has no such key, 0 for a negative saved value.
void load(const char* key, int32_t& field);
/// Loads a flag: true when the stored integer is not 0; unchanged when absent.
void load(const char* key, bool& field);

}  // namespace saved_progress
