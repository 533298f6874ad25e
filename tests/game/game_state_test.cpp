// The game state record and saved progress: the record's starting values, loading and saving
// through the saved_progress helpers, and the level-won markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/core/saved_progress.h"
#include "game/core/score_mgr.h"
#include "tests/game/flow_fixture.h"

namespace {

using flow_test::RecordSnapshot;
using flow_test::Rig;
using flow_test::record_at_process_start;

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

using GameStateRecord = flow_test::RecordTest;

// The expected values are positional, so they must follow the member order of RecordSnapshot:
// eight counters, then ten flags. A member added or moved there shifts the values here.
TEST_F(GameStateRecord, StartsWithItsInitialValues) {
    // take 1, level_to_load 2 (the home scene), every other counter 0 and every flag false.
    const RecordSnapshot expected{1,     0,     0,     0,     0,     2,     0,     0,     false,
                                  false, false, false, false, false, false, false, false, false};
    // Compares the stored snapshot, not the live Score_Mgr fields, which other tests write to.
    EXPECT_EQ(record_at_process_start, expected);
}

TEST_F(GameStateRecord, FirstLaunchOnAnEmptyStoreLeavesTheRecordAsItWas) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(0));
    // Must outlast the trip through the loading scene plus the 5 s for which the home scene holds
    // its play buttons back; 7 s leaves 2 s for the trip.
    rig.seconds(7);
    ASSERT_TRUE(contains(rig.scenes_now(), 2)) << "the game should have reached the home scene";
    // Loading changed nothing; the home scene only set up the player's avatar (the platform
    // answered at once) and held the play buttons back for its 5 s.
    RecordSnapshot expected = record_at_process_start;
    // These two flags are the only differences allowed. The whole snapshot is compared below, so
    // any other field left changed fails the test.
    expected.is_visor_avatar_initialized = true;
    expected.is_visor_avatar_texture_loaded = true;
    EXPECT_EQ(RecordSnapshot::capture(), expected);
}

// The record is given values a fresh one does not have (take starts at 1, the other two at 0), so
// a reset by either visit would show.
TEST_F(GameStateRecord, VisitingTheHomeSceneAgainKeepsTakeBonusTimeAndBallCount) {
    Score_Mgr::take = 4;
    Score_Mgr::free_time = 35;
    Score_Mgr::balls_in_play = 2;
    Rig rig;
    ASSERT_TRUE(rig.start_real(0));
    rig.seconds(2);

    // Back home the way every scene change goes: through the loading scene.
    Score_Mgr::level_to_load = 2;
    // Scene 0 goes on to whatever level_to_load names, so the target has to be set before this
    // call.
    rt::scenes().load(0);
    rig.seconds(2);

    const std::vector<int> loads = rig.loaded_indices();
    // One load comes from the start, one from the return. Without this check the three below would
    // also pass if the second visit never happened.
    ASSERT_EQ(std::count(loads.begin(), loads.end(), 2), 2) << "the home scene should have loaded twice";
    EXPECT_EQ(Score_Mgr::take, 4);
    EXPECT_EQ(Score_Mgr::free_time, 35);
    EXPECT_EQ(Score_Mgr::balls_in_play, 2);
}

// --- saved_progress: loading a key only when the store holds it ---

struct FlagLoadCase {
    std::optional<int32_t> stored;  // empty: the key is absent
    bool before;
    bool after;
};

TEST_F(GameStateRecord, AFlagLoadsTrueForAnyStoredValueButZeroAndStaysPutWhenAbsent) {
    // The absent key is tried with the field both false and true: a load that wrote a default of
    // false would pass the first case and fail the second.
    const FlagLoadCase cases[] = {
        {std::nullopt, false, false}, {std::nullopt, true, true}, {0, true, false},     {0, false, false},
        {1, false, true},             {2, false, true},           {-1, false, true},    {INT32_MAX, false, true},
        {INT32_MIN, false, true},
    };
    for (const FlagLoadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << (c.stored ? std::to_string(*c.stored) : "nothing")
                                        << ", field before " << c.before);
        Rig rig;
        rig.content().scene_text(0, "empty", flow_test::plain_scene("Empty"));
        // Preset before the start, as if left by an earlier run. Presets do not appear in
        // store_calls(), which is why the list can be expected empty below even when a value is
        // stored.
        if (c.stored) rig.store().preset("listen_song_1_completed", *c.stored);
        ASSERT_TRUE(rig.start(0));
        bool field = c.before;
        saved_progress::load(saved_progress::listen_song_1_completed, field);
        EXPECT_EQ(field, c.after);
        EXPECT_TRUE(rig.store_calls().empty()) << "loading writes nothing";
    }
}

struct CounterLoadCase {
    std::optional<int32_t> stored;
    int32_t before;
    int32_t after;
};

TEST_F(GameStateRecord, ACounterTakesTheStoredValueReadsANegativeOneAsZeroAndStaysPutWhenAbsent) {
    // INT32_MIN starts from 3 so that a negative value is seen to overwrite the field with 0; the
    // -5 case starts from 0 and could not tell that from leaving the field alone.
    const CounterLoadCase cases[] = {
        {std::nullopt, 7, 7}, {std::nullopt, 0, 0}, {0, 7, 0}, {13, 0, 13}, {250, 3, 250}, {-5, 0, 0},
        {INT32_MIN, 3, 0},    {INT32_MAX, 0, INT32_MAX},
    };
    for (const CounterLoadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << (c.stored ? std::to_string(*c.stored) : "nothing")
                                        << ", field before " << c.before);
        Rig rig;
        rig.content().scene_text(0, "empty", flow_test::plain_scene("Empty"));
        if (c.stored) rig.store().preset("level", *c.stored);
        ASSERT_TRUE(rig.start(0));
        int32_t field = c.before;
        saved_progress::load(saved_progress::level, field);
        EXPECT_EQ(field, c.after);
    }
}

TEST_F(GameStateRecord, SavingSetsTheKeyAndFlushesBeforeReturning) {
    Rig rig;
    rig.content().scene_text(0, "empty", flow_test::plain_scene("Empty"));
    ASSERT_TRUE(rig.start(0));

    saved_progress::save(saved_progress::listen_song_2_completed, true);
    EXPECT_EQ(rig.store_calls(), (std::vector<std::string>{"set listen_song_2_completed=1", "save"}));
    saved_progress::save(saved_progress::listen_song_2_completed, false);
    saved_progress::save(saved_progress::headbangs, int32_t{105});
    // store_calls() accumulates over the test, so the first pair is expected again. Each save adds
    // its own "set" followed by its own "save"; flags are stored as 1 or 0.
    EXPECT_EQ(rig.store_calls(),
              (std::vector<std::string>{"set listen_song_2_completed=1", "save", "set listen_song_2_completed=0",
                                        "save", "set headbangs=105", "save"}));
    EXPECT_EQ(rt::store().get("headbangs"), 105);
}

// --- Level-won markers: two families, levels 1 to 4 ---

struct MarkerCase {
    // Pasted unescaped into the scene's JSON as the behaviour type, and also used as the test's
    // name.
    const char* type;
    int level;
    const char* key;
};

// Maps level 1 to 4 to its flag through index level - 1. There is no range check, so any other
// level reads outside the array. The pointer stays valid after the return because it refers to a
// static member of Score_Mgr, not to the local array.
bool* won_flag(int level) {
    bool* flags[] = {&Score_Mgr::win_level_1_won, &Score_Mgr::win_level_2_won, &Score_Mgr::win_level_3_won,
                     &Score_Mgr::win_level_4_won};
    return flags[level - 1];
}

class LevelWonMarker : public flow_test::RecordTest, public testing::WithParamInterface<MarkerCase> {};

TEST_P(LevelWonMarker, WritesItsKeyOnEveryStartOfItsSceneEvenWhenAlreadyWon) {
    const MarkerCase& m = GetParam();
    constexpr int marker_scene = 6;
    Rig rig;
    // Scene 0 is needed only for the last restart, which travels through it; the first start goes
    // straight to the marker scene.
    rig.content().scene_text(0, "loading", flow_test::loading_scene);
    rig.content().scene_text(marker_scene, "trophy_room",
                        R"({"objects": [{"id": "marker", "behaviours": [{"type": ")" + std::string(m.type) +
                            R"("}]}]})");
    // Won in an earlier run: the key holds 1, yet nothing has loaded it into the record.
    rig.store().preset(m.key, 1);
    ASSERT_TRUE(rig.start(marker_scene));
    rig.frames(1);

    const std::vector<std::string> one_start{std::string("set ") + m.key + "=1", "save"};
    EXPECT_EQ(rig.store_calls(), one_start);
    // Checks all four flags, not just the expected one, so a marker that sets another level's flag
    // is caught.
    for (int level = 1; level <= 4; ++level)
        EXPECT_EQ(*won_flag(level), level == m.level) << "win_level_" << level << "_won";

    // The scene starts again, once directly and once through the loading scene.
    rt::scenes().load(marker_scene);
    rig.frames(2);
    Score_Mgr::level_to_load = marker_scene;
    rt::scenes().load(0);
    rig.frames(3);
    // Shows that the marker scene really started three times: at the start, by the direct load,
    // and by way of scene 0.
    ASSERT_EQ(rig.loaded_indices(), (std::vector<int>{marker_scene, marker_scene, 0, marker_scene}));

    // Three starts of two calls each give six entries; a marker that skipped its write when
    // already won would leave only some of them.
    std::vector<std::string> three_starts;
    for (int i = 0; i < 3; ++i) three_starts.insert(three_starts.end(), one_start.begin(), one_start.end());
    EXPECT_EQ(rig.store_calls(), three_starts);
    EXPECT_EQ(rt::store().get(m.key), 1);
}

// Each key appears twice, once per family, since both types of a level write the same key and set
// the same flag.
const MarkerCase marker_cases[] = {
    {"Won_Level_1", 1, "win_level_1_won"},   {"Won_Level_2", 2, "win_level_2_won"},
    {"Won_Level_3", 3, "win_level_3_won"},   {"Won_Level_4", 4, "win_level_4_won"},
    {"Prefs_Level_1", 1, "win_level_1_won"}, {"Prefs_Level_2", 2, "win_level_2_won"},
    {"Prefs_Level_3", 3, "win_level_3_won"}, {"Prefs_Level_4", 4, "win_level_4_won"},
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so each
// type may appear only once in the table.
INSTANTIATE_TEST_SUITE_P(BothFamilies, LevelWonMarker, testing::ValuesIn(marker_cases),
                         [](const testing::TestParamInfo<MarkerCase>& p) { return std::string(p.param.type); });

}  // namespace
