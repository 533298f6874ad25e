// Drop targets and ramps: a ramp completes once both of its drop targets are hit, once per
// attempt, and the first and second ramps completed count as the two ramps of multiball.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "game/stage/drop_target.h"
#include "game/stage/multiball.h"
#include "game/stage/ramp.h"
#include "tests/game/table_fixture.h"

namespace {

using table_test::json;

// The three loose bodies differ by tag: "ball" and "multi_ball" are the two tags the tests expect
// a drop target to react to, and the crate's empty tag stands for anything else. The ramps sit at
// -4 and 4 so their targets have different positions.
json two_ramps() {
    json objects = json::array();
    objects.push_back({{"id", "multiball"}, {"tag", "multiball"}, {"behaviours", {{{"type", "Multiball"}}}}});
    table_test::add_ramp(objects, "left", -4);
    table_test::add_ramp(objects, "right", 4);
    objects.push_back(table_test::body("ball", "ball", {0, 1, 0}));
    objects.push_back(table_test::body("extra", "multi_ball", {0, 3, 0}));
    objects.push_back(table_test::body("crate", "", {0, 5, 0}));
    return objects;
}

class Ramps : public table_test::TableTest {
protected:
    static Ramp& ramp(const std::string& id) { return part<Ramp>(id); }
    static Multiball& multiball() { return part<Multiball>("multiball"); }
};

TEST_F(Ramps, BothDropTargetsCompleteTheRampInTheSecondOnesHit) {
    ASSERT_TRUE(start(two_ramps()));
    EXPECT_TRUE(active("left_off"));
    EXPECT_FALSE(active("left_on"));
    EXPECT_TRUE(active("left_target_1_arrow_off"));
    EXPECT_FALSE(active("left_target_1_arrow_on"));

    hit("left_target_1");
    EXPECT_EQ(material_of("left_target_1"), "lit");
    EXPECT_FALSE(active("left_target_1_arrow_off"));
    EXPECT_TRUE(active("left_target_1_arrow_on"));
    // The first hit is remembered on the ramp, not only on the target, because the ramp decides
    // completion from both flags. has_been_hit_before stays false until the second target follows.
    EXPECT_TRUE(ramp("left").drop_target_1);
    EXPECT_FALSE(ramp("left").has_been_hit_before);
    EXPECT_EQ(plays("bell_2"), 1u);
    EXPECT_EQ(plays("bell_1"), 0u);
    // One explosion object serves the scene and is moved to the target that was hit, so its
    // position tells which target set it off.
    EXPECT_EQ(obj("explosion").world_position(), obj("left_target_1").world_position());

    hit("left_target_2");
    EXPECT_EQ(plays("bell_2"), 2u);
    EXPECT_EQ(plays("bell_1"), 1u);
    EXPECT_EQ(plays("voice_ramp"), 1u);
    EXPECT_TRUE(active("left_on"));
    EXPECT_FALSE(active("left_off"));
    EXPECT_TRUE(multiball().ramp_left_lit);
    EXPECT_FALSE(multiball().ramp_right_lit);
    EXPECT_EQ(features(), (std::vector<std::string>{"ramp left"}));
}

TEST_F(Ramps, ARepeatedHitRelightsAndAddsDrumsButAnnouncesNothing) {
    ASSERT_TRUE(start(two_ramps()));
    // Starting the drums time from zero makes the later totals exact: two hits give 4.
    audio().drums_track_time = 0;
    hit("left_target_1");
    hit("left_target_1");
    EXPECT_EQ(plays("bell_2"), 1u) << "one bell for the first hit only";
    EXPECT_EQ(plays("drums_2"), 1u) << "one explosion for the first hit only";
    EXPECT_FLOAT_EQ(audio().drums_track_time, 4.0f) << "every hit keeps the drums going";
    hit("left_target_2");
    for (int i = 0; i < 3; ++i) {
        hit("left_target_1");
        hit("left_target_2");
    }
    EXPECT_EQ(plays("bell_1"), 1u) << "a completed ramp stays completed";
    EXPECT_EQ(plays("voice_ramp"), 1u);
    // Nine hits have landed by now. At the two seconds a hit seen above they would add up to 18,
    // yet 5 is expected, so the drums time must not grow without limit.
    EXPECT_FLOAT_EQ(audio().drums_track_time, 5.0f);
    EXPECT_FALSE(multiball().ramp_right_lit) << "the same ramp does not count twice";
}

TEST_F(Ramps, WhicheverRampIsCompletedFirstCountsAsTheLeftOne) {
    ASSERT_TRUE(start(two_ramps()));
    hit("right_target_2", "extra");  // extra balls complete ramps like the main ball
    // The second target is hit before the first here, the reverse of the other tests, so
    // completion must not depend on the order.
    hit("right_target_1", "extra");
    EXPECT_TRUE(multiball().ramp_left_lit);
    EXPECT_FALSE(multiball().ramp_right_lit);
    hit("left_target_1");
    hit("left_target_2");
    EXPECT_TRUE(multiball().ramp_right_lit);
    // The feature names keep the ramp's own side, while the multiball flags follow the order of
    // completion. Completing right then left therefore lights ramp_left_lit first but reports
    // "ramp right" first.
    EXPECT_EQ(features(), (std::vector<std::string>{"ramp right", "ramp left"}));
}

TEST_F(Ramps, OtherObjectsDoNothingAndTheResetOpensRampAndTargetsAgain) {
    ASSERT_TRUE(start(two_ramps()));
    hit("left_target_1", "crate");
    EXPECT_EQ(material_of("left_target_1"), "plain");
    EXPECT_FALSE(ramp("left").drop_target_1);

    hit("left_target_1");
    hit("left_target_2");
    // The ramp and its two targets hold separate state, so all three are reset. Resetting the ramp
    // alone would leave the targets' material and arrows to their own setup calls.
    ramp("left").setup_ramp();
    part<DropTarget_1>("left_target_1").setup_droptarget();
    part<DropTarget_2>("left_target_2").setup_droptarget();
    EXPECT_TRUE(active("left_off"));
    EXPECT_FALSE(active("left_on"));
    EXPECT_FALSE(ramp("left").drop_target_1 || ramp("left").drop_target_2 || ramp("left").has_been_hit_before);
    EXPECT_EQ(material_of("left_target_1"), "plain");
    EXPECT_TRUE(active("left_target_2_arrow_off"));
    EXPECT_FALSE(active("left_target_2_arrow_on"));
    hit("left_target_1");
    // The count runs on across the reset: two bells from the hits before it and one from this hit
    // make 3.
    EXPECT_EQ(plays("bell_2"), 3u) << "after the reset a first hit is a first hit again";
}

}  // namespace
