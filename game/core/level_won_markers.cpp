/*
 * Turns a level number into two records of the win, the static flag and the stored key, through
 * one function that the marker behaviours share.
 */
#include "game/core/level_won_markers.h"

#include "game/core/saved_progress.h"
#include "game/core/score_mgr.h"
#include "runtime/scene/type_registry.h"

void mark_level_won(int level) {
    // Both tables are indexed by level - 1, so their order must agree: level 3 picks index 2,
    // win_level_3_won, in each.
    bool* const flags[] = {&Score_Mgr::win_level_1_won, &Score_Mgr::win_level_2_won, &Score_Mgr::win_level_3_won,
                           &Score_Mgr::win_level_4_won};
    // Must come before the indexing: level 0 would reach flags[-1].
    if (level < 1 || level > 4) return;
    *flags[level - 1] = true;
    saved_progress::save(saved_progress::win_level_won[level - 1], true);
}

namespace {
const rt::Registration<Won_Level_1> won_1("Won_Level_1");
const rt::Registration<Won_Level_2> won_2("Won_Level_2");
const rt::Registration<Won_Level_3> won_3("Won_Level_3");
const rt::Registration<Won_Level_4> won_4("Won_Level_4");
const rt::Registration<Prefs_Level_1> prefs_1("Prefs_Level_1");
const rt::Registration<Prefs_Level_2> prefs_2("Prefs_Level_2");
const rt::Registration<Prefs_Level_3> prefs_3("Prefs_Level_3");
const rt::Registration<Prefs_Level_4> prefs_4("Prefs_Level_4");
}  // namespace
