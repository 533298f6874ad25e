// Counts at the edge of their type: a level past 2147483647, bonus and play time past it, a
// negative saved level. They stop at the limit (and 0 for a saved level below it), never wrap.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "game/core/score_mgr.h"
#include "game/stage/level_timer.h"
#include "game/stage/score_level_value.h"
#include "tests/game/flow_fixture.h"

namespace {

using flow_test::Rig;
using CounterLimits = flow_test::RecordTest;

const char* const level_scene = R"({"objects": [{"id": "level", "components": [{"type": "TextLabel"}],
    "behaviours": [{"type": "Score_Level_Value", "level_value_text_label": "level"}]}]})";

TEST_F(CounterLimits, ALevelAtTheLimitStaysThereWhenWonAgainAndIsSavedSo) {
    struct Case {
        int32_t saved;
        int32_t loaded;
        int32_t after_two_wins;
    };
    for (const Case& c : {Case{INT32_MAX, INT32_MAX, INT32_MAX}, Case{INT32_MAX - 1, INT32_MAX - 1, INT32_MAX},
                          Case{-7, 0, 2}, Case{INT32_MIN, 0, 2}}) {
        SCOPED_TRACE(c.saved);
        Score_Mgr::level = 0;
        Rig rig;
        rig.content().scene_text(0, "level", level_scene);
        rig.store().preset("level", c.saved);
        ASSERT_TRUE(rig.start(0));
        EXPECT_EQ(Score_Mgr::level, c.loaded);
        auto* level = rt::find_first<Score_Level_Value>();
        ASSERT_NE(level, nullptr);
        level->level_increase();
        level->level_increase();
        EXPECT_EQ(Score_Mgr::level, c.after_two_wins);
        EXPECT_EQ(rt::store().get("level"), c.after_two_wins);
        EXPECT_EQ(level->level_value_text_label->text, std::to_string(c.after_two_wins));
    }
}

TEST_F(CounterLimits, PlayTimeWithAHugeBankedBonusStopsAtTheLimit) {
    Rig rig;
    rig.content().scene_text(0, "timer", R"({"objects": [{"id": "t", "behaviours": [{"type": "Level_Timer"}]}]})");
    ASSERT_TRUE(rig.start(0));
    auto* timer = rt::find_first<Level_Timer>();
    ASSERT_NE(timer, nullptr);
    Score_Mgr::free_time = INT32_MAX - 10;
    timer->level_time_int = 30;
    timer->time_setup();
    EXPECT_EQ(Score_Mgr::play_time, INT32_MAX);
    Score_Mgr::free_time = 0;
    timer->level_time_int = INT32_MIN;
    timer->time_setup();
    EXPECT_EQ(Score_Mgr::play_time, INT32_MIN);
    rig.seconds(2);  // counting down from the bottom does not wrap to the top
    EXPECT_EQ(Score_Mgr::play_time, INT32_MIN);
}

}  // namespace
