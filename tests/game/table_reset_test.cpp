// The level controller on a table with every feature: with ThisSceneIsLevel_1 it finds them on
// start and its reset puts each one back; without it they are left alone.
#include <gtest/gtest.h>

#include <string>

#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/mission_fans.h"
#include "game/stage/multiball.h"
#include "game/stage/ramp.h"
#include "runtime/physics/physics.h"
#include "tests/game/table_fixture.h"

namespace {

using table_test::json;

// Builds one JSON scene holding a controller, a multiball, two ramps, a fan mission, two fans and
// a ball, and runs resets against it. The tests start the engine on that scene, play the features
// through by direct collision and trigger reports, then call the controller's level_loose() or
// level_win(). The flag passed in is the only difference between the two scenes. Objects refer to
// each other by id, so an id changed here must change in the checks too.
json full_table(bool this_scene_is_level_1) {
    json objects = json::array();
    objects.push_back({{"id", "controller"},
                       {"tag", "mgr_gameplay"},
                       {"behaviours",
                        {{{"type", "Gameplay_Level_1"},
                          {"ball", "ball"},
                          {"Loose", "loose"},
                          {"ThisSceneIsLevel_1", this_scene_is_level_1}}}}});
    // Starts inactive; the first test switches it off again between the loss and the win.
    objects.push_back({{"id", "loose"}, {"active", false}});
    objects.push_back({{"id", "multiball"},
                       {"tag", "multiball"},
                       {"behaviours",
                        {{{"type", "Multiball"},
                          {"lit_multiball", "mb_lit"},
                          {"unlit_multiball", "mb_unlit"},
                          {"multiball_collider_1", "lock_1"},
                          {"multiball_collider_2", "lock_2"},
                          {"multiball_balls", "balls"}}}}});
    for (const char* id : {"mb_lit", "mb_unlit", "housing_1", "housing_2"}) objects.push_back({{"id", id}, {"parent", "multiball"}});
    // The locks need no collider of their own: enter() calls their behaviours directly and takes a
    // collider only from the ball.
    objects.push_back({{"id", "lock_1"}, {"parent", "housing_1"}, {"behaviours", {{{"type", "Multiball_Lock_1"}}}}});
    objects.push_back({{"id", "lock_2"}, {"parent", "housing_2"}, {"behaviours", {{{"type", "Multiball_Lock_2"}}}}});
    // Inactive at first, so that finding it active after both locks shows that multiball has
    // started.
    objects.push_back({{"id", "balls"}, {"parent", "multiball"}, {"active", false}});
    // add_ramp puts the targets at x + 1 and x + 2: -3 and -2 for this ramp, 5 and 6 for the right
    // one, clear of the mission's at 2 and 4.
    table_test::add_ramp(objects, "left", -4);
    table_test::add_ramp(objects, "right", 4);
    table_test::add_fan_mission(objects);
    table_test::add_fans(objects, 2);
    objects.push_back(table_test::body("ball", "ball", {0, 1, 0}));
    return objects;
}

class TableReset : public table_test::TableTest {
protected:
    // Every feature made: both ramps and the fan mission (so multiball is lit), a fan hit, both
    // locks made (so multiball runs).
    void play_everything() {
        for (const char* t : {"left_target_1", "left_target_2", "right_target_1", "right_target_2", "mission_target_1",
                              "mission_target_2", "fan_1"})
            hit(t);
        // The locks come last, once the targets above have lit multiball.
        enter("lock_1");
        enter("lock_2");
        ASSERT_TRUE(active("balls"));
    }
    // Samples the state rather than reading all of it: often one side stands for both, such as the
    // left ramp's hit flag and the right ramp's first target. active() reads an object's own flag,
    // not its parents'.
    static bool all_open() {
        const Multiball& m = part<Multiball>("multiball");
        return active("left_off") && !active("left_on") && active("right_off") && !active("right_on") &&
               !part<Ramp>("left").has_been_hit_before && !part<Ramp>("right").drop_target_1 &&
               material_of("left_target_1") == "plain" && material_of("right_target_2") == "plain" &&
               active("left_target_1_arrow_off") && !active("mission_light") &&
               !part<Mission_Fans>("mission").droptarget_1 && !part<Mission_Fans>("mission").has_been_hit_before &&
               material_of("mission_target_2") == "plain" && active("fan_1_unhit") &&
               part<rt::CapsuleCollider>("fan_1").enabled() && !m.multiball_lock_1 && !m.ramp_left_lit &&
               !m.fans_lit && !m.multiball_already_completed && active("mb_unlit") && !active("mb_lit") &&
               active("housing_1") && active("housing_2") && !active("balls");
    }
};

TEST_F(TableReset, OnTheFullTableEveryResetPutsEveryFeatureBack) {
    ASSERT_TRUE(start(full_table(true)));
    EXPECT_TRUE(all_open()) << "the start's reset";
    play_everything();
    part<Gameplay_Level_1>("controller").level_loose();
    // No frame runs after the call, so the reset must take effect within level_loose() itself.
    EXPECT_TRUE(all_open());
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);

    // A win resets the table just the same.
    obj("loose").set_active(false);
    // Multiball was just seen switched off, so this second round also shows that the features can
    // be played again after a reset.
    play_everything();
    part<Gameplay_Level_1>("controller").level_win();
    EXPECT_TRUE(all_open());
}

TEST_F(TableReset, WithoutTheFullTableAResetLeavesTheFeaturesAsTheyAre) {
    ASSERT_TRUE(start(full_table(false)));
    play_everything();
    // Any value but 1 would do; it makes the final check prove that the reset wrote the counter.
    Score_Mgr::balls_in_play = 3;
    part<Gameplay_Level_1>("controller").level_loose();
    // From here each feature is expected in its played state, the opposite of what all_open() asks
    // for.
    EXPECT_TRUE(active("left_on"));
    EXPECT_TRUE(active("mission_light"));
    EXPECT_FALSE(active("fan_1_unhit"));
    EXPECT_TRUE(part<Multiball>("multiball").multiball_lock_1);
    EXPECT_TRUE(active("balls"));
    EXPECT_EQ(material_of("left_target_1"), "lit");
    EXPECT_EQ(Score_Mgr::balls_in_play, 1) << "the counters are reset all the same";
}

}  // namespace
