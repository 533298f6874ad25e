// The fan mission: its two drop targets complete it once per attempt and count towards
// multiball; each fan gives 5 s once per attempt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/stage/free_time.h"
#include "game/stage/mission_fans.h"
#include "game/stage/mission_fans_droptarget.h"
#include "game/stage/mission_fans_fanhit.h"
#include "game/stage/multiball.h"
#include "runtime/components/text_label.h"
#include "runtime/physics/physics.h"
#include "tests/game/table_fixture.h"

namespace {

using table_test::json;

// Builds a table with the fan mission, three fans and a multiball object, then drives it by
// simulated hits. Hits on the two drop targets set flags on Mission_Fans; once both are set the
// mission completes, lights up and reports to Multiball, which lights when both ramps are lit too.
// Fans work apart from that and pay into Score_Mgr::play_time and free_time. Their blinking bonus
// display clears free_time when it ends, so the order of hits, resets and banked bonuses matters.
json fan_table() {
    json objects = json::array();
    objects.push_back({{"id", "multiball"},
                       {"tag", "multiball"},
                       {"behaviours", {{{"type", "Multiball"}, {"lit_multiball", "mb_lit"}, {"unlit_multiball", "mb_unlit"}}}}});
    objects.push_back({{"id", "mb_lit"}, {"parent", "multiball"}});
    objects.push_back({{"id", "mb_unlit"}, {"parent", "multiball"}});
    table_test::add_fan_mission(objects);
    table_test::add_fans(objects, 3);
    objects.push_back(table_test::body("ball", "ball", {0, 1, 0}));
    // An extra ball counts like the main one, whereas the crate is there to show that other
    // objects have no effect.
    objects.push_back(table_test::body("extra", "multi_ball", {0, 3, 0}));
    objects.push_back(table_test::body("crate", "", {0, 5, 0}));
    return objects;
}

class FanMission : public table_test::TableTest {
protected:
    // These helpers look the part up by object name on each call, so they need a started table.
    static Mission_Fans& mission() { return part<Mission_Fans>("mission"); }
    static Multiball& multiball() { return part<Multiball>("multiball"); }
    static std::string bonus_text(const std::string& fan) { return part<rt::TextLabel>(fan + "_bonus").text; }
};

TEST_F(FanMission, BothDropTargetsCompleteItOnceAndItCountsTowardsMultiball) {
    ASSERT_TRUE(start(fan_table()));
    EXPECT_FALSE(active("mission_light"));
    // Zeroed so that the drums time added by hits can be read off directly: two hits give 4.0, or
    // 2.0 each, although only the first one rings the bell.
    audio().drums_track_time = 0;

    hit("mission_target_2");
    hit("mission_target_2");
    EXPECT_EQ(plays("bell_2"), 1u) << "bell and explosion on the first hit only";
    EXPECT_EQ(plays("drums_2"), 1u);
    EXPECT_FLOAT_EQ(audio().drums_track_time, 4.0f) << "every hit adds drums time";
    EXPECT_TRUE(mission().droptarget_2);
    EXPECT_FALSE(active("mission_light"));
    EXPECT_EQ(material_of("mission_target_2"), "lit");
    EXPECT_TRUE(active("mission_target_2_on"));

    // The second target is finished by an extra ball, which shows that the two targets need not be
    // hit by the same ball.
    hit("mission_target_1", "extra");
    EXPECT_TRUE(active("mission_light"));
    EXPECT_EQ(plays("bell_1"), 1u);
    EXPECT_EQ(plays("voice_fans"), 1u);
    EXPECT_TRUE(multiball().fans_lit);
    for (int i = 0; i < 3; ++i) hit("mission_target_1");
    EXPECT_EQ(plays("bell_1"), 1u) << "the mission completes once per attempt";
    EXPECT_EQ(plays("voice_fans"), 1u);
    // The mission is reported once despite the repeated hits, and multiball is not reported
    // because neither ramp is lit.
    EXPECT_EQ(features(), (std::vector<std::string>{"fan_mission mission"}));
}

TEST_F(FanMission, CompletedAfterBothRampsItLightsMultiballAtOnce) {
    ASSERT_TRUE(start(fan_table()));
    // The ramp flags are set by hand, which leaves the fan mission as the last of the three
    // conditions for multiball.
    multiball().ramp_left_lit = multiball().ramp_right_lit = true;
    hit("mission_target_1");
    EXPECT_FALSE(active("mb_lit"));
    hit("mission_target_2");
    EXPECT_TRUE(active("mb_lit"));
    EXPECT_FALSE(active("mb_unlit"));
    EXPECT_EQ(plays("voice_multiball_lit"), 1u);
    // The list is compared in order: completing the mission is reported before the multiball it
    // lights.
    EXPECT_EQ(features(), (std::vector<std::string>{"fan_mission mission", "multiball_lit multiball"}));
}

TEST_F(FanMission, TheSetUpOpensTheMissionAgain) {
    ASSERT_TRUE(start(fan_table()));
    hit("mission_target_1");
    hit("mission_target_2");
    // Reopening takes three calls, one for the mission and one for each drop target, since the
    // targets keep their own look and lamps.
    mission().setup_mission_fans();
    part<Mission_Fans_Droptarget_1>("mission_target_1").setup_droptarget_1();
    part<Mission_Fans_Droptarget_2>("mission_target_2").setup_droptarget_2();
    EXPECT_FALSE(active("mission_light"));
    EXPECT_FALSE(mission().droptarget_1 || mission().droptarget_2 || mission().has_been_hit_before);
    EXPECT_EQ(material_of("mission_target_1"), "plain");
    EXPECT_TRUE(active("mission_target_1_off"));
    hit("mission_target_1");
    hit("mission_target_2");
    EXPECT_EQ(plays("voice_fans"), 2u) << "a new attempt, a new completion";
    hit("mission_target_1", "crate");
    // Two targets in each of two attempts ring bell_2 once apiece, which makes 4.
    EXPECT_EQ(plays("bell_2"), 4u) << "other objects do nothing";
}

TEST_F(FanMission, EachFanGivesFiveSecondsOncePerAttempt) {
    ASSERT_TRUE(start(fan_table()));
    // A start value of 20 makes the sums easy to follow: 25 after fan_1, 30 after fan_2, 35 after
    // the reset and another hit on fan_1.
    Score_Mgr::play_time = 20;
    hit("fan_1");
    EXPECT_EQ(Score_Mgr::play_time, 25);
    EXPECT_EQ(Score_Mgr::free_time, 5);
    EXPECT_FALSE(active("fan_1_unhit"));
    EXPECT_TRUE(active("fan_1_vfx"));
    EXPECT_TRUE(active("fan_1_bonus"));
    EXPECT_FALSE(part<rt::CapsuleCollider>("fan_1").enabled()) << "the fan lets balls through until the reset";
    EXPECT_EQ(plays("bell_1"), 1u);
    EXPECT_EQ(obj("explosion").world_position(), obj("fan_1").world_position());

    // Switching the collider off does not stop a contact already reported in the same step, so the
    // fan itself has to ignore a second hit.
    hit("fan_1");  // a second ball in the same physics step
    EXPECT_EQ(Score_Mgr::play_time, 25);
    hit("fan_2", "extra");
    hit("fan_3", "crate");
    EXPECT_EQ(Score_Mgr::play_time, 30) << "extra balls count, other objects do not";
    EXPECT_TRUE(active("fan_3_unhit"));

    // The waits add up from the hit: 0.15 s is inside the blink, 1.15 s is past the 1 s effect and
    // 2.35 s is past the 2.2 s blink.
    h.seconds(0.15);
    EXPECT_EQ(bonus_text("fan_1"), "+5");
    h.seconds(1.0);
    EXPECT_FALSE(active("fan_1_vfx")) << "the effect shows for 1 s";
    h.seconds(1.2);
    EXPECT_FALSE(active("fan_1_bonus")) << "the display blinks 2.2 s, then hides";
    EXPECT_EQ(Score_Mgr::free_time, 0);

    part<Mission_Fans_FanHit>("fan_1").mission_fans_reset();
    EXPECT_TRUE(active("fan_1_unhit"));
    EXPECT_TRUE(part<rt::CapsuleCollider>("fan_1").enabled());
    hit("fan_1");
    // Nothing in this table counts play_time down, so the 2.35 s that have passed leave 30 + 5 =
    // 35.
    EXPECT_EQ(Score_Mgr::play_time, 35) << "ready again after the reset";
}

TEST_F(FanMission, AResetDuringAFansBlinkEndsItSoThatABonusBankedAfterwardsStays) {
    ASSERT_TRUE(start(fan_table()));
    hit("fan_1");
    // Well inside the 2.2 s blink, so its closing step, which zeroes free_time, is still to come.
    h.seconds(0.5);
    part<Mission_Fans_FanHit>("fan_1").mission_fans_reset();  // the level reset of a win
    EXPECT_FALSE(active("fan_1_bonus"));
    EXPECT_EQ(Score_Mgr::free_time, 0) << "the blink's end, now";
    Score_Mgr::free_time += 50;  // what the win sequence banks
    // Runs past the point where the blink would have ended. Had the reset only hidden the display,
    // the closing step would wipe the 50 here.
    h.seconds(3);
    EXPECT_EQ(Score_Mgr::free_time, 50) << "no blink left to clear it";
}

}  // namespace
