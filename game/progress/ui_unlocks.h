// The unlocks panel: eight tiles, each an unlit and a lit object, showing the progress the game
// state holds. It owns no progress: on creation it loads the won-level and listened-song flags,
// and each check shows one tile as its condition stands at that moment.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class UI_Unlocks : public rt::Behaviour {
public:
    // Tile N's two looks; all sixteen are set in the scene.
    rt::Ref<rt::SceneObject> panel_1_unlit, panel_1_lit;
    rt::Ref<rt::SceneObject> panel_2_unlit, panel_2_lit;
    rt::Ref<rt::SceneObject> panel_3_unlit, panel_3_lit;
    rt::Ref<rt::SceneObject> panel_4_unlit, panel_4_lit;
    rt::Ref<rt::SceneObject> panel_5_unlit, panel_5_lit;
    rt::Ref<rt::SceneObject> panel_6_unlit, panel_6_lit;
    rt::Ref<rt::SceneObject> panel_7_unlit, panel_7_lit;
    rt::Ref<rt::SceneObject> panel_8_unlit, panel_8_lit;

    /// Loads "win_level_1_won" ... "win_level_4_won", "listen_song_1_completed" and
    /// "listen_song_2_completed" into the record where the store has them.
    void on_create() override;
    /// Checks tiles 1 to 8 in order, after every behaviour of the scene loaded its totals.
    void on_start() override;

    /// Tile 5: a song of the first group was played. The song buttons call it after saving.
    void check_panel_5();
    /// Tile 6: a song of the second group was played.
    void check_panel_6();
    /// Tile 7: 100 headbangs. The headbang counter calls it when the total first reaches 100.
    void check_panel_7();

private:
    void check_panel_1();
    void check_panel_2();
    void check_panel_3();
    void check_panel_4();
    void check_panel_8();
    /// Shows the lit look when `earned`, the unlit one otherwise; sets both every time.
    static void show_tile(const rt::Ref<rt::SceneObject>& unlit, const rt::Ref<rt::SceneObject>& lit, bool earned);
};
