// The unlocks panel: each tile shows its condition on the game state as it stands when the
// panel starts or is told to check; the won-level and song flags come from the store, the
// totals from their owners. On a fixture scene, and on the shipped game, where every tile is
// earned the way a player earns it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/progress/ui_unlocks.h"
#include "game/stage/gameplay_level_1.h"
#include "runtime/app/engine.h"
#include "runtime/object/world.h"
#include "runtime/pointer/interactive_item.h"
#include "runtime/pointer/pointer.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using flow_test::Rig;
using nlohmann::json;

// The panel with its sixteen looks; `extra` adds objects (a counter or level display that loads
// its total). Every look starts active, so a check that set only one of a tile's two would show.
json panel_scene(const json& extra = json::array()) {
    json objects = json::array();
    json unlocks = {{"type", "UI_Unlocks"}};
    for (int i = 1; i <= 8; ++i) {
        for (const char* state : {"unlit", "lit"}) {
            const std::string id = "tile_" + std::to_string(i) + "_" + state;
            unlocks["panel_" + std::to_string(i) + "_" + state] = id;
            objects.push_back({{"id", id}});
        }
    }
    objects.push_back({{"id", "unlocks"}, {"tag", "unlocks"}, {"behaviours", {unlocks}}});
    for (const json& o : extra) objects.push_back(o);
    return {{"objects", objects}};
}

// Which tiles (1 to 8) show lit; checks that each shows exactly one of its looks.
std::vector<int> lit_tiles() {
    std::vector<int> out;
    for (int i = 1; i <= 8; ++i) {
        const bool lit = test::object_named("tile_" + std::to_string(i) + "_lit")->active_self();
        const bool unlit = test::object_named("tile_" + std::to_string(i) + "_unlit")->active_self();
        EXPECT_NE(lit, unlit) << "tile " << i << " shows one look";
        if (lit) out.push_back(i);
    }
    return out;
}

using UnlocksPanel = flow_test::RecordTest;

TEST_F(UnlocksPanel, TheTilesShowWhatTheStoreAndTheTotalsHoldWhenThePanelStarts) {
    const json counter = {{"id", "counter"}, {"behaviours", {{{"type", "HeadBang"}}}}};
    const json level = {{"id", "level"}, {"behaviours", {{{"type", "Score_Level_Value"}}}}};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> stored;
        json extra;
        std::vector<int> lit;
    } cases[] = {
        {"an empty store", {}, json::array({counter, level}), {}},
        {"level 3 won", {{"win_level_3_won", 1}}, json::array(), {3}},
        {"a flag stored as 2", {{"win_level_1_won", 2}, {"listen_song_2_completed", 2}}, json::array(), {1, 6}},
        {"a flag stored as 0", {{"win_level_2_won", 0}, {"listen_song_1_completed", 0}}, json::array(), {}},
        {"every flag", {{"win_level_1_won", 1}, {"win_level_2_won", 1}, {"win_level_3_won", 1}, {"win_level_4_won", 1},
                        {"listen_song_1_completed", 1}, {"listen_song_2_completed", 1}},
         json::array(), {1, 2, 3, 4, 5, 6}},
        {"99 headbangs", {{"headbangs", 99}}, json::array({counter}), {}},
        {"100 headbangs", {{"headbangs", 100}}, json::array({counter}), {7}},
        {"100 headbangs and no counter to load them", {{"headbangs", 100}}, json::array(), {}},
        {"level 12", {{"level", 12}}, json::array({level}), {}},
        {"level 13", {{"level", 13}}, json::array({level}), {8}},
        {"level 13 and no display to load it", {{"level", 13}}, json::array(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flow_test::record_at_process_start.restore();
        Rig rig;
        for (const auto& [key, value] : c.stored) rig.store().preset(key, value);
        rig.content().scene(0, "panel", panel_scene(c.extra));
        ASSERT_TRUE(rig.start(0));
        rig.frames(1);
        EXPECT_EQ(lit_tiles(), c.lit);
    }
}

TEST_F(UnlocksPanel, ThePanelAcceptsTheFlagsOfThisRunAsWellAsTheTotals) {
    Score_Mgr::headbang_100_completed = true;
    Score_Mgr::win_13_completed = true;
    Score_Mgr::win_level_4_won = true;  // set in an earlier scene; the store does not have it
    Rig rig;
    rig.content().scene(0, "panel", panel_scene());
    ASSERT_TRUE(rig.start(0));
    rig.frames(1);
    EXPECT_EQ(lit_tiles(), (std::vector<int>{4, 7, 8}));
}

TEST_F(UnlocksPanel, TilesFiveSixAndSevenTurnLitTheMomentTheirProgressIsMade) {
    Rig rig;
    rig.content().scene(0, "panel", panel_scene());
    ASSERT_TRUE(rig.start(0));
    rig.frames(1);
    UI_Unlocks& panel = *rt::find_first<UI_Unlocks>();
    ASSERT_EQ(lit_tiles(), std::vector<int>{});
    // What a song button of the second group does: set and save the flag, then refresh.
    Score_Mgr::listen_song_2_completed = true;
    panel.check_panel_6();
    EXPECT_EQ(lit_tiles(), std::vector<int>{6});
    Score_Mgr::listen_song_1_completed = true;
    panel.check_panel_5();
    Score_Mgr::headbangs = 100;
    panel.check_panel_7();
    EXPECT_EQ(lit_tiles(), (std::vector<int>{5, 6, 7}));
    // Tiles 1 to 4 and 8 only look again when a scene with the panel starts.
    Score_Mgr::win_level_1_won = true;
    Score_Mgr::level = 13;
    rig.frames(2);
    EXPECT_EQ(lit_tiles(), (std::vector<int>{5, 6, 7}));
    rt::scenes().load(0);
    rig.frames(2);
    EXPECT_EQ(lit_tiles(), (std::vector<int>{1, 5, 6, 7, 8}));
}

// --- The shipped game ---

constexpr int loading = 0, home = 2, stage_1 = 5, win_scene = 8;
constexpr int stages[] = {5, 6, 9, 10};  // build indices of stages 1 to 4
constexpr int fps = static_cast<int>(Rig::fps);

bool only_scene_is(const Rig& rig, int index) { return rig.scenes_now() == std::vector<int>{index}; }
bool at_home(const Rig& rig) { return !rig.scenes_now().empty() && rig.scenes_now().front() == home; }

// The shipped panel's tiles that show lit, by the ids its UI_Unlocks names.
std::vector<int> shipped_lit_tiles() {
    const UI_Unlocks* panel = rt::find_on_tagged<UI_Unlocks>("unlocks");
    if (!panel) {
        ADD_FAILURE() << "no unlocks panel is loaded";
        return {};
    }
    const rt::Ref<rt::SceneObject> looks[8][2] = {
        {panel->panel_1_unlit, panel->panel_1_lit}, {panel->panel_2_unlit, panel->panel_2_lit},
        {panel->panel_3_unlit, panel->panel_3_lit}, {panel->panel_4_unlit, panel->panel_4_lit},
        {panel->panel_5_unlit, panel->panel_5_lit}, {panel->panel_6_unlit, panel->panel_6_lit},
        {panel->panel_7_unlit, panel->panel_7_lit}, {panel->panel_8_unlit, panel->panel_8_lit}};
    std::vector<int> out;
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(looks[i][0] && looks[i][1]) << "tile " << i + 1 << " has both looks";
        if (!looks[i][0] || !looks[i][1]) continue;
        EXPECT_NE(looks[i][0]->active_in_hierarchy(), looks[i][1]->active_in_hierarchy()) << "tile " << i + 1;
        if (looks[i][1]->active_in_hierarchy()) out.push_back(i + 1);
    }
    return out;
}

// Every target lit at once, through the controller's own check: the win as a player earns it.
void win_now() {
    Gameplay_Level_1& c = *rt::find_on_tagged<Gameplay_Level_1>("mgr_gameplay");
    c.pa_l = c.pa_r = c.monitor_l = c.monitor_r = c.amp_l = c.amp_r = true;
    c.musician_l = c.musician_m = c.musician_r = true;
    c.merch_table = c.merch_sign_l = c.sound_table = c.sound_sign_1 = true;
    Score_Mgr::remaining_collectibles = 13;
    c.check_if_game_win();
}

// From home, the four stages (each won) and the win scene back home, as the home menu's PLAY
// PINBALL starts them.
void play_the_four_stages(Rig& rig) {
    Score_Mgr::level_to_load = stage_1;
    rt::scenes().load(loading);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(testing::Message() << "stage " << n + 1);
        ASSERT_TRUE(rig.run_until([&] { return only_scene_is(rig, stages[n]); }, 12 * fps))
            << testing::PrintToString(rig.scenes_now());
        rig.seconds(0.5);
        win_now();
    }
    ASSERT_TRUE(rig.run_until([&] { return only_scene_is(rig, win_scene); }, 12 * fps));
    ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 12 * fps));
    rig.frames(2);
}

// A nod as the player makes it: the head dips 40 degrees and comes back.
void nod(Rig& rig) {
    rt::ScriptedVr& vr = *rig.engine().vr().scripted();
    for (int f = 1; f <= 30; ++f) {
        const float pitch = 40.0f * std::sin(3.14159265f * static_cast<float>(f) / 30.0f);
        vr.next.head.rotation = vr.next.centre_eye_rotation = rt::angle_axis(pitch * 3.14159265f / 180, {1, 0, 0});
        rig.frames(1);
    }
}

TEST_F(UnlocksPanel, EveryTileIsEarnedInTheShippedGameAsAPlayerEarnsIt) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(loading));
    ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 2 * fps));
    rig.frames(2);
    EXPECT_EQ(shipped_lit_tiles(), std::vector<int>{});

    // Tiles 1 to 4: the four stages won.
    play_the_four_stages(rig);
    EXPECT_EQ(shipped_lit_tiles(), (std::vector<int>{1, 2, 3, 4}));

    // Tile 7: a hundred nods at the home menu, lit at the hundredth.
    for (int n = 1; n <= 100; ++n) {
        nod(rig);
        ASSERT_EQ(Score_Mgr::headbangs, n);
        const std::vector<int> lit = shipped_lit_tiles();
        EXPECT_EQ(std::find(lit.begin(), lit.end(), 7) != lit.end(), n >= 100) << n << " headbangs";
    }
    EXPECT_EQ(rig.store().get("headbangs"), 100);

    // Tile 8: thirteen levels won; twelve leave it unlit.
    for (int round = 0; round < 3; ++round) play_the_four_stages(rig);
    ASSERT_EQ(Score_Mgr::level, 16);
    EXPECT_EQ(shipped_lit_tiles(), (std::vector<int>{1, 2, 3, 4, 7, 8}));
}

TEST_F(UnlocksPanel, TwelveLevelsLeaveTheLastTileUnlitAndTheThirteenthLightsIt) {
    Rig rig;
    rig.store().preset("level", 11);
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(0.5);
    for (int won = 12; won <= 13; ++won) {
        SCOPED_TRACE(won);
        const int next = stages[won - 11];  // the stage after the one won
        win_now();
        ASSERT_TRUE(rig.run_until([&] { return only_scene_is(rig, next); }, 12 * fps));
        ASSERT_EQ(Score_Mgr::level, won);
        Score_Mgr::level_to_load = home;
        rt::scenes().load(loading);
        ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 2 * fps));
        rig.frames(2);
        const std::vector<int> lit = shipped_lit_tiles();
        EXPECT_EQ(std::find(lit.begin(), lit.end(), 8) != lit.end(), won == 13);
        Score_Mgr::level_to_load = next;
        rt::scenes().load(loading);
        ASSERT_TRUE(rig.run_until([&] { return only_scene_is(rig, next); }, 2 * fps));
        rig.seconds(0.5);
    }
}

// Tiles 5 and 6 come from the song menu's buttons: pressing one of each group lights its tile.
TEST_F(UnlocksPanel, ASongOfEachGroupPlayedFromTheShippedSongMenuLightsItsTile) {
    if (!rt::TypeRegistry::instance().find("PlaySong_Quell"))
        GTEST_SKIP() << "the song menu is not part of the game yet";
    Rig rig;
    ASSERT_TRUE(rig.start_real(loading));
    ASSERT_TRUE(rig.run_until([&] { return at_home(rig); }, 2 * fps));
    rig.seconds(6);  // the song scenes have joined the home scene
    struct Song {
        const char* button;
        int tile;
    } songs[] = {{"PlaySong_Quell", 5}, {"PlaySong_Halvstrom", 6}};
    for (const Song& s : songs) {
        SCOPED_TRACE(s.button);
        rt::SceneObject* button = nullptr;
        rt::world().for_each_object([&](rt::SceneObject& o) {
            for (const auto& part : o.parts())
                if (!button && o.active_in_hierarchy() && part->type_name() == s.button) button = &o;
        });
        ASSERT_NE(button, nullptr) << "no " << s.button << " in the home scene";
        rt::ScriptedVr& vr = *rig.engine().vr().scripted();
        const rt::Vec3 head = test::object_named("Head Camera")->world_position();
        vr.set_pose(rt::Hand::right, rt::vr().raw_pose(rt::world_to_tracking(
                                         {head, rt::look_rotation(button->world_position() - head)})));
        rig.frames(1);
        vr.set_button(rt::Hand::right, rt::Button::trigger, true);
        rig.frames(1);
        vr.set_button(rt::Hand::right, rt::Button::trigger, false);
        rig.frames(1);
        const std::vector<int> lit = shipped_lit_tiles();
        EXPECT_NE(std::find(lit.begin(), lit.end(), s.tile), lit.end());
    }
}

// A restart: a new record, the same save file. The tiles show the saved flags.
TEST_F(UnlocksPanel, AfterARestartTheTilesFollowTheSavedProgress) {
    test::TempDir dir;
    auto run = [&](auto&& play) {
        rt::EngineConfig config;
        config.content_dir = flow_test::real_content_dir;
        config.data_dir = dir.path();
        config.simulated_clock = true;
        config.frame_rate = Rig::fps;
        rt::Engine engine(std::move(config));
        ASSERT_TRUE(engine.start(loading)) << engine.error();
        for (int i = 0; i < 10; ++i) engine.frame();
        play(engine);
    };
    run([&](rt::Engine& engine) {
        EXPECT_EQ(shipped_lit_tiles(), std::vector<int>{});
        // Stage 2 starting marks level 1 won; 100 nods at home light tile 7.
        Score_Mgr::level_to_load = stage_1 + 1;
        rt::scenes().load(loading);
        for (int i = 0; i < fps; ++i) engine.frame();
        Score_Mgr::level_to_load = home;
        rt::scenes().load(loading);
        for (int i = 0; i < fps; ++i) engine.frame();
        Score_Mgr::headbangs = 99;
        rt::store().set("headbangs", 99);
        rt::ScriptedVr& vr = *engine.vr().scripted();
        for (int f = 1; f <= 30; ++f) {
            const float pitch = 40.0f * std::sin(3.14159265f * static_cast<float>(f) / 30.0f);
            vr.next.head.rotation = vr.next.centre_eye_rotation = rt::angle_axis(pitch * 3.14159265f / 180, {1, 0, 0});
            engine.frame();
        }
        EXPECT_EQ(shipped_lit_tiles(), (std::vector<int>{1, 7}));
    });
    flow_test::record_at_process_start.restore();
    run([&](rt::Engine&) { EXPECT_EQ(shipped_lit_tiles(), (std::vector<int>{1, 7})); });
}

}  // namespace
