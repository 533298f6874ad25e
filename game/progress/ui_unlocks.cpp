/*
 * Shows stored and running progress as lit or unlit tiles. Creation fills the shared Score_Mgr
 * flags from the saved progress, and start then checks all eight tiles. Each check reads Score_Mgr
 * afresh and hands its condition to show_tile, so a check can be repeated at any moment to bring
 * its tile up to date.
 */
#include "game/progress/ui_unlocks.h"

#include "game/core/saved_progress.h"
#include "game/core/score_mgr.h"
#include "runtime/scene/type_registry.h"

void UI_Unlocks::on_create() {
    // The keys count from 0 while the flags and tiles count from 1: index 0 fills win_level_1_won,
    // which tile 1 shows.
    saved_progress::load(saved_progress::win_level_won[0], Score_Mgr::win_level_1_won);
    saved_progress::load(saved_progress::win_level_won[1], Score_Mgr::win_level_2_won);
    saved_progress::load(saved_progress::win_level_won[2], Score_Mgr::win_level_3_won);
    saved_progress::load(saved_progress::win_level_won[3], Score_Mgr::win_level_4_won);
    saved_progress::load(saved_progress::listen_song_1_completed, Score_Mgr::listen_song_1_completed);
    saved_progress::load(saved_progress::listen_song_2_completed, Score_Mgr::listen_song_2_completed);
}

void UI_Unlocks::on_start() {
    check_panel_1();
    check_panel_2();
    check_panel_3();
    check_panel_4();
    check_panel_5();
    check_panel_6();
    check_panel_7();
    check_panel_8();
}

// Both looks follow from one condition, so a tile with both objects present has exactly one of
// them active: earned turns unlit off and lit on.
void UI_Unlocks::show_tile(const rt::Ref<rt::SceneObject>& unlit, const rt::Ref<rt::SceneObject>& lit, bool earned) {
    // A missing look is a fault of the scene; the other look is still set.
    if (unlit) unlit->set_active(!earned);
    if (lit) lit->set_active(earned);
}

void UI_Unlocks::check_panel_1() { show_tile(panel_1_unlit, panel_1_lit, Score_Mgr::win_level_1_won); }
void UI_Unlocks::check_panel_2() { show_tile(panel_2_unlit, panel_2_lit, Score_Mgr::win_level_2_won); }
void UI_Unlocks::check_panel_3() { show_tile(panel_3_unlit, panel_3_lit, Score_Mgr::win_level_3_won); }
void UI_Unlocks::check_panel_4() { show_tile(panel_4_unlit, panel_4_lit, Score_Mgr::win_level_4_won); }
void UI_Unlocks::check_panel_5() { show_tile(panel_5_unlit, panel_5_lit, Score_Mgr::listen_song_1_completed); }
void UI_Unlocks::check_panel_6() { show_tile(panel_6_unlit, panel_6_lit, Score_Mgr::listen_song_2_completed); }
// Either the completed flag or the running total is enough. With the flag unset, 99 headbangs
// leave the tile unlit and 100 light it; with the flag set, the total no longer matters.
void UI_Unlocks::check_panel_7() {
    show_tile(panel_7_unlit, panel_7_lit, Score_Mgr::headbang_100_completed || Score_Mgr::headbangs >= 100);
}
// The level must be at least 13 unless the flag is set: level 12 leaves the tile unlit, level 13
// lights it.
void UI_Unlocks::check_panel_8() {
    show_tile(panel_8_unlit, panel_8_lit, Score_Mgr::win_13_completed || Score_Mgr::level > 12);
}

namespace {
const rt::Registration<UI_Unlocks> registration("UI_Unlocks", [](auto& t) {
    t.field("panel_1_unlit", &UI_Unlocks::panel_1_unlit);
    t.field("panel_1_lit", &UI_Unlocks::panel_1_lit);
    t.field("panel_2_unlit", &UI_Unlocks::panel_2_unlit);
    t.field("panel_2_lit", &UI_Unlocks::panel_2_lit);
    t.field("panel_3_unlit", &UI_Unlocks::panel_3_unlit);
    t.field("panel_3_lit", &UI_Unlocks::panel_3_lit);
    t.field("panel_4_unlit", &UI_Unlocks::panel_4_unlit);
    t.field("panel_4_lit", &UI_Unlocks::panel_4_lit);
    t.field("panel_5_unlit", &UI_Unlocks::panel_5_unlit);
    t.field("panel_5_lit", &UI_Unlocks::panel_5_lit);
    t.field("panel_6_unlit", &UI_Unlocks::panel_6_unlit);
    t.field("panel_6_lit", &UI_Unlocks::panel_6_lit);
    t.field("panel_7_unlit", &UI_Unlocks::panel_7_unlit);
    t.field("panel_7_lit", &UI_Unlocks::panel_7_lit);
    t.field("panel_8_unlit", &UI_Unlocks::panel_8_unlit);
    t.field("panel_8_lit", &UI_Unlocks::panel_8_lit);
    // These three checks can be called by name while the panel is in use; the other five run only
    // from on_start.
    t.operation("check_panel_5", &UI_Unlocks::check_panel_5);
    t.operation("check_panel_6", &UI_Unlocks::check_panel_6);
    t.operation("check_panel_7", &UI_Unlocks::check_panel_7);
});
}
