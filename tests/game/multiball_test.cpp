// Multiball: lighting it, its two locks, the start with two extra balls held for 5 s, the balls
// in play and the reset zone, striking an extra ball, the reset between attempts, the counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/stage/balls_in_play_counters.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/multiball.h"
#include "game/stage/multiball_hit.h"
#include "runtime/audio/audio.h"
#include "runtime/components/text_label.h"
#include "runtime/components/video_player.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/interactive_item.h"
#include "runtime/time/clock.h"
#include "tests/game/table_fixture.h"
#include "tests/support/expect_math.h"

namespace {

using table_test::json;

// Shared by the table and the checks: the extra balls are built here and must be found here again
// after a reset, and the expected push direction is worked out from the first of them.
constexpr rt::Vec3 extra_1_place{-2, 2, 6};
constexpr rt::Vec3 extra_2_place{2, 2, 6};

json extra_ball(const std::string& id, rt::Vec3 at) {
    json b = table_test::body(id, "multi_ball", at, 0.12f);
    // Being children of the balls group, the extra balls appear and vanish with it, while their
    // own active flags stay as they are.
    b["parent"] = "balls";
    b["components"].push_back({{"type", "InteractiveItem"}});
    // The strike behaviour is given the ball's own id, so it listens to the InteractiveItem added
    // just above on the same object.
    b["behaviours"] = {{{"type", "Multiball_Hit"}, {"m_InteractiveItem", id}}, {{"type", "Multiball_Spawn"}}};
    return b;
}

// The level controller (full table) with its reset zone behind the player, the head camera, the
// main ball, the multiball with its sign, locks in their housings, the extra balls' group,
// holder and release trigger, a video, and both counters.
json multiball_table() {
    json objects = json::array();
    // The head's position is the point from which a struck extra ball is pushed away, so the
    // strike test depends on these coordinates.
    objects.push_back({{"id", "head"}, {"tag", "MainCamera"}, {"transform", {{"position", {0, 1.7, 0}}}}});
    objects.push_back({{"id", "controller"},
                       {"tag", "mgr_gameplay"},
                       {"behaviours", {{{"type", "Gameplay_Level_1"}, {"ball", "ball"}, {"Loose", "loose"}}}}});
    // Hidden at the start; the tests read its becoming active as the sign that the attempt was
    // lost.
    objects.push_back({{"id", "loose"}, {"active", false}});
    // The box reaches from x -3 to 3, y -1 to 3 and z -6 to -4. into_reset_zone and
    // out_of_reset_zone choose their positions to fit these bounds, so change them together.
    objects.push_back({{"id", "zone"},
                       {"transform", {{"position", {0, 1, -5}}}},
                       {"components", {{{"type", "BoxCollider"}, {"size", {6, 4, 2}}, {"is_trigger", true}}}},
                       {"behaviours", {{{"type", "GameOver"}}}}});
    objects.push_back({{"id", "multiball"},
                       {"tag", "multiball"},
                       {"behaviours",
                        {{{"type", "Multiball"},
                          {"lit_multiball", "lit"},
                          {"unlit_multiball", "unlit"},
                          {"completed_1", "lock_1_light"},
                          {"completed_2", "lock_2_light"},
                          {"multiball_collider_1", "lock_1"},
                          {"multiball_collider_2", "lock_2"},
                          {"multiball_balls", "balls"},
                          {"multiball_balls_colliderobject", "holder"},
                          {"multiball_ball_1", "extra_1"},
                          {"multiball_ball_2", "extra_2"},
                          {"videoPlayer", "video"}}}}});
    // None of these is marked inactive, so lit and the two lock lights are hidden at the start by
    // the multiball's own set-up, not by the scene.
    for (const char* id : {"lit", "unlit", "lock_1_light", "lock_2_light", "housing_1", "housing_2"})
        objects.push_back({{"id", id}, {"parent", "multiball"}});
    // Lock 1 stands at x = -3 and lock 2 at x = 3. Each trigger is a child of its housing, so
    // hiding the housing takes the lock out of play with it.
    for (int n : {1, 2})
        objects.push_back({{"id", "lock_" + std::to_string(n)},
                           {"parent", "housing_" + std::to_string(n)},
                           {"transform", {{"position", {n == 1 ? -3 : 3, 3, 8}}}},
                           {"components", {{{"type", "BoxCollider"}, {"is_trigger", true}}}},
                           {"behaviours", {{{"type", "Multiball_Lock_" + std::to_string(n)}}}}});
    objects.push_back({{"id", "video"}, {"components", {{{"type", "VideoPlayer"}, {"clip", "clip"}}}}});
    objects.push_back({{"id", "holder"}, {"parent", "multiball"}});
    // Stands apart from the multiball's children, so showing or hiding those leaves this trigger
    // alone.
    objects.push_back({{"id", "release"},
                       {"transform", {{"position", {0, 3, 7}}}},
                       {"components", {{{"type", "BoxCollider"}, {"is_trigger", true}}}},
                       {"behaviours", {{{"type", "Multiball_Collider"}}}}});
    // Inactive until both locks are made; started() reads this group's flag to tell whether a
    // multiball is running.
    objects.push_back({{"id", "balls"}, {"parent", "multiball"}, {"active", false}});
    objects.push_back(extra_ball("extra_1", extra_1_place));
    objects.push_back(extra_ball("extra_2", extra_2_place));
    objects.push_back(table_test::body("ball", "ball", {0, 1.6f, 1.2f}));
    // The two counters are different behaviours showing the same number, each writing to the label
    // on its own object.
    objects.push_back({{"id", "counter"}, {"components", {{{"type", "TextLabel"}}}}, {"behaviours", {{{"type", "Debug_BallsInPlay"}, {"_text", "counter"}}}}});
    objects.push_back({{"id", "counter_2"}, {"components", {{{"type", "TextLabel"}}}}, {"behaviours", {{{"type", "Test_Multibiall"}, {"ui_counter", "counter_2"}}}}});
    return objects;
}

class MultiballTest : public table_test::TableTest {
protected:
    static Multiball& multiball() { return part<Multiball>("multiball"); }
    static Gameplay_Level_1& controller() { return part<Gameplay_Level_1>("controller"); }
    static bool started() { return active("balls"); }
    // The holder being active means the extra balls are still kept back; a release hides it.
    static bool held() { return active("holder"); }
    void start_multiball() {
        // Uses the main ball for both entries, since an extra ball makes no lock. It can be called
        // again after a reset, which restores the locks.
        enter("lock_1");
        enter("lock_2");
    }
    // Puts a ball into the reset zone, each at its own place; the entry comes with the next step.
    void into_reset_zone(const std::string& id) {
        // The places -2, 0 and 2 all lie inside the zone and keep the balls apart, so one arriving
        // can't knock another out and upset the count.
        const float x = id == "ball" ? -2.0f : id == "extra_1" ? 0.0f : 2.0f;
        // Speed is cleared before the move; otherwise the ball could leave the zone or hit
        // something before the physics step that reports the entry.
        part<rt::RigidBody>(id).set_velocity({});
        obj(id).set_world_position({x, 1, -5});
        h.frames(2);
    }
    void out_of_reset_zone(const std::string& id) {
        // Keeps the ball's own x, so several balls stay apart, and sets z = 1, well clear of the
        // zone's front face at z = -4.
        obj(id).set_world_position({obj(id).world_position().x, 1, 1});
        h.frames(2);
    }
};

TEST_F(MultiballTest, BothRampsAndTheFanMissionLightItOncePerAttempt) {
    ASSERT_TRUE(start(multiball_table()));
    EXPECT_TRUE(active("unlit"));
    EXPECT_FALSE(active("lit"));
    Multiball& m = multiball();
    // The fan mission first, then the two ramps: lit on the second ramp.
    m.fans_lit = true;
    m.check_if_multiball_should_liteup();
    m.ramp_left_lit = true;
    m.check_if_multiball_should_liteup();
    // Two of the three conditions are met, fans and left ramp, and the sign must stay unlit.
    EXPECT_FALSE(active("lit"));
    m.ramp_right_lit = true;
    m.check_if_multiball_should_liteup();
    EXPECT_TRUE(active("lit"));
    EXPECT_FALSE(active("unlit"));
    // This flag marks the attempt as lit; the repeated check further down must then add no second
    // voice line or feature.
    EXPECT_TRUE(m.multiball_already_completed);
    EXPECT_EQ(plays("voice_multiball_lit"), 1u);
    h.frames(2);  // the video prepares, then plays
    EXPECT_TRUE(part<rt::VideoPlayer>("video").is_playing());
    m.check_if_multiball_should_liteup();
    EXPECT_EQ(plays("voice_multiball_lit"), 1u) << "once per attempt";
    EXPECT_EQ(features(), (std::vector<std::string>{"multiball_lit multiball"}));
    EXPECT_FALSE(started()) << "lighting adds no balls";
    // Lighting and starting are separate steps: the count stays at the main ball alone until the
    // locks are made.
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
}

TEST_F(MultiballTest, TwoLocksStartItLitOrNotWithTwoExtraBallsInPlay) {
    ASSERT_TRUE(start(multiball_table()));
    enter("lock_1");
    EXPECT_TRUE(multiball().multiball_lock_1);
    EXPECT_FALSE(active("housing_1")) << "a made lock hides its housing";
    EXPECT_TRUE(active("lock_1_light"));
    EXPECT_EQ(plays("bell_1"), 1u);
    EXPECT_EQ(plays("drums_2"), 1u);
    EXPECT_FLOAT_EQ(audio().guitar_track_time, 6.0f);
    EXPECT_FALSE(started());

    // Cleared so that the 6.0 checked below comes from lock 2 and not from what lock 1 left
    // behind.
    audio().drums_track_time = 0;
    obj("holder").set_active(false);  // a release left over from an earlier multiball
    h.seconds(2.5);
    enter("lock_2");
    EXPECT_TRUE(held()) << "lock 2 puts the holder back before the balls show";
    EXPECT_TRUE(started()) << "both locks before lighting start it all the same";
    // The main ball plus the two extra ones.
    EXPECT_EQ(Score_Mgr::balls_in_play, 3);
    EXPECT_FALSE(active("lit"));
    EXPECT_EQ(plays("win_1"), 1u);
    // Lock 1 played it once, so completing the second lock and starting the multiball add two
    // more.
    EXPECT_EQ(plays("drums_2"), 3u);
    EXPECT_EQ(plays("voice_multiball"), 1u);
    EXPECT_FLOAT_EQ(audio().drums_track_time, 6.0f);
    EXPECT_EQ(features(), (std::vector<std::string>{"multiball_started multiball"}));
    h.frames(2);  // the video prepares, then plays
    EXPECT_TRUE(part<rt::VideoPlayer>("video").is_playing()) << "the video plays at the start";

    // Completing its features now lights nothing: its locks are gone.
    multiball().fans_lit = multiball().ramp_left_lit = multiball().ramp_right_lit = true;
    // All three conditions are now true, yet the sign stays dark: lighting also depends on the
    // multiball not having been started.
    multiball().check_if_multiball_should_liteup();
    EXPECT_FALSE(active("lit"));
    EXPECT_EQ(plays("voice_multiball_lit"), 0u);
}

TEST_F(MultiballTest, TheExtraBallsAreHeldFiveSecondsOrUntilTheMainBallEntersTheRelease) {
    ASSERT_TRUE(start(multiball_table()));
    start_multiball();
    // The trigger must tell balls apart, because the extra balls wait close to it and would
    // otherwise free themselves.
    enter("release", "extra_1");
    EXPECT_TRUE(held()) << "an extra ball releases nothing";
    // The loop below steps one frame at a time to find the release to within a frame, and gives up
    // after 6 s so that a missing release fails the check instead of hanging the test.
    const double started_at = rt::time().game_time();
    while (held() && rt::time().game_time() - started_at < 6) h.frames(1);
    EXPECT_NEAR(rt::time().game_time() - started_at, 5.0, 0.02);

    // The reset restores both the holder and the locks, without which start_multiball could not
    // begin a second multiball in the same test.
    controller().level_reset();
    EXPECT_TRUE(held());
    start_multiball();
    enter("release");
    // No time passes between the entry and this check, so the release can't be the timed one.
    EXPECT_FALSE(held()) << "the main ball releases them at once";
}

TEST_F(MultiballTest, ExtraBallsMakeNoLocks) {
    ASSERT_TRUE(start(multiball_table()));
    enter("lock_1", "extra_1");
    enter("lock_2", "extra_2");
    // The ids match the locks on purpose: neither extra ball is accepted, whichever lock it
    // enters.
    EXPECT_FALSE(multiball().multiball_lock_1 || multiball().multiball_lock_2);
    EXPECT_TRUE(active("housing_1"));
}

TEST_F(MultiballTest, OnlyTheLastOfThreeBallsInTheResetZoneLosesAndABallCountsOutOnce) {
    ASSERT_TRUE(start(multiball_table()));
    start_multiball();
    ASSERT_EQ(Score_Mgr::balls_in_play, 3);
    // The count runs 3, then 2 for extra_1, still 2 when it falls in again, then 1 for the main
    // ball. The entry of extra_2 ends the attempt.
    into_reset_zone("extra_1");
    EXPECT_EQ(Score_Mgr::balls_in_play, 2);
    // It bounces back out of the zone and falls in again: still one ball out.
    out_of_reset_zone("extra_1");
    into_reset_zone("extra_1");
    EXPECT_EQ(Score_Mgr::balls_in_play, 2);
    into_reset_zone("ball");
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
    // The main ball has no special standing here: losing it while extra_2 is in play costs
    // nothing, and take stays at 1.
    EXPECT_FALSE(active("loose"));
    EXPECT_EQ(Score_Mgr::take, 1);

    into_reset_zone("extra_2");
    EXPECT_TRUE(active("loose")) << "the last ball loses the attempt";
    EXPECT_EQ(Score_Mgr::take, 2);
    // The count doesn't stop at zero; the reset sets it to the one ball of the next attempt.
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
    EXPECT_FALSE(started()) << "the reset hides the extra balls";

    // The next multiball counts its balls in play again, and out again.
    obj("loose").set_active(false);
    start_multiball();
    EXPECT_EQ(Score_Mgr::balls_in_play, 3);
    h.frames(2);
    into_reset_zone("extra_1");
    // extra_1 was already counted out in the attempt before, so this drop from 3 to 2 shows that
    // its mark was cleared for the new one.
    EXPECT_EQ(Score_Mgr::balls_in_play, 2);
}

TEST_F(MultiballTest, TheResetPutsTheTableBackAndCallsOffAPendingRelease) {
    ASSERT_TRUE(start(multiball_table()));
    start_multiball();
    // Sends the ball towards the player, so that by the reset it has both left its place and
    // gained a speed that must be removed.
    part<rt::RigidBody>("extra_1").set_velocity({0, 0, -4});
    h.seconds(0.5);
    controller().level_reset();
    Multiball& m = multiball();
    EXPECT_FALSE(m.multiball_lock_1 || m.multiball_lock_2 || m.ramp_left_lit || m.ramp_right_lit || m.fans_lit ||
                 m.multiball_already_completed);
    EXPECT_TRUE(active("unlit"));
    EXPECT_FALSE(active("lit"));
    // active() is checked for housing and lock separately, as a visible lock inside a hidden
    // housing could not be entered, nor a hidden lock inside a visible one.
    EXPECT_TRUE(active("housing_1") && active("housing_2") && active("lock_1") && active("lock_2"));
    EXPECT_FALSE(active("lock_1_light") || active("lock_2_light"));
    EXPECT_FALSE(started());
    // The group is hidden while the balls' own flags are on. That is what lets showing the group
    // alone bring both balls into play next time.
    EXPECT_TRUE(active("extra_1") && active("extra_2"));
    EXPECT_TRUE(held());
    test::expect_near(obj("extra_1").world_position(), extra_1_place, 1e-5f);

    // The release of the attempt that ended is gone with it.
    h.seconds(5);
    EXPECT_TRUE(held());
    // The next multiball's balls wait where they belong, at rest.
    start_multiball();
    // At the old speed of 4 the ball would be about 4 away after this second, so the position
    // check would expose any speed that outlived the reset.
    h.seconds(1);
    test::expect_near(obj("extra_1").world_position(), extra_1_place, 1e-4f);
    test::expect_near(part<rt::RigidBody>("extra_1").velocity(), {0, 0, 0}, 1e-4f);
    EXPECT_TRUE(held());
}

TEST_F(MultiballTest, AnExtraBallStruckTwiceGetsTheSamePushAwayFromTheHeadItFirstSaw) {
    ASSERT_TRUE(start(multiball_table()));
    start_multiball();
    h.frames(1);  // the extra balls' start: the head is recorded
    Multiball_Hit& strike = part<Multiball_Hit>("extra_1");
    test::expect_near(strike.hitting_object, {0, 1.7f, 0});
    EXPECT_FLOAT_EQ(part<rt::RigidBody>("extra_1").mass(), 0.7f) << "no headset reported: the lighter ball";

    // From here the current head position and the recorded one differ, so the direction check
    // below can tell which of them the strike uses.
    obj("head").set_world_position({5, 1.7f, 0});  // the player moved
    rt::InteractiveItem& item = part<rt::InteractiveItem>("extra_1");
    // The number of sounds so far; the test compares against it at the end, so sounds from the
    // multiball's start don't count.
    const uint32_t one_shots = rt::audio().one_shots_started();
    // A second subscription from this toggle would double both the push and the hit sound, which
    // the length and sound checks would show.
    obj("extra_1").set_active(false);
    obj("extra_1").set_active(true);  // subscribed once, however often enabled
    h.frames(1);
    // With the ball at rest, the speed read afterwards is the strike's own contribution.
    part<rt::RigidBody>("extra_1").set_velocity({});
    item.down.raise();
    h.frames(3);  // at least one physics step
    const rt::Vec3 first = part<rt::RigidBody>("extra_1").velocity();
    // From the recorded head at height 1.7 to the ball's place this is (-2, 0.3, 6) before
    // normalising. From the moved head x would be -7, a clearly different direction.
    const rt::Vec3 away = rt::normalize(extra_1_place - rt::Vec3{0, 1.7f, 0});
    EXPECT_NEAR(rt::dot(rt::normalize(first), away), 1.0f, 1e-3f) << "straight away from the head it first saw";
    const float step = static_cast<float>(rt::time().physics_step());
    // A force of 1500 acting for one physics step on a mass of 0.7 gives speed = force * step /
    // mass. With a step of 0.01 s, for example, that is about 21.4, and two strikes would give
    // about 42.9, far beyond the tolerance of 0.5.
    EXPECT_NEAR(rt::length(first), 1500.0f * step / 0.7f, 0.5f) << "one strike, not two";

    // Stopped again so the second push can be compared with the first; otherwise the two speeds
    // would add up.
    part<rt::RigidBody>("extra_1").set_velocity({});
    item.down.raise();
    h.frames(3);
    EXPECT_NEAR(rt::length(part<rt::RigidBody>("extra_1").velocity()), rt::length(first), 0.5f);
    EXPECT_EQ(rt::audio().one_shots_started(), one_shots + 2) << "the hit sound at each strike";
}

TEST_F(MultiballTest, TheCountersShowTheBallsInPlayEveryFrameAndEnableBallsShowsItsThree) {
    json table = multiball_table();
    // Added to a copy of the common table, since the other tests have no use for these three
    // objects or their enabler.
    for (const char* id : {"b1", "b2", "b3"}) table.push_back({{"id", id}, {"active", false}});
    table.push_back({{"id", "enabler"}, {"active", false}, {"behaviours", {{{"type", "Enable_Balls"}, {"ball1", "b1"}, {"ball2", "b2"}, {"ball3", "b3"}}}}});
    ASSERT_TRUE(start(table));
    obj("enabler").set_active(true);
    // Checked before any frame runs, so the three objects must be shown by the enable itself.
    EXPECT_TRUE(active("b1") && active("b2") && active("b3"));
    EXPECT_EQ(part<rt::TextLabel>("counter").text, "1");
    start_multiball();
    // The labels are written during a frame, so the new count can't be read from them straight
    // after the locks.
    h.frames(1);
    EXPECT_EQ(part<rt::TextLabel>("counter").text, "3");
    EXPECT_EQ(part<rt::TextLabel>("counter_2").text, "3");
}

}  // namespace
