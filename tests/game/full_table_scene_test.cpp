// Stage 1 as shipped, with the full table: a player's route through both ramps and the fan
// mission into multiball, an extra ball struck with the pointer, the balls lost one by one; the
// table reset after the loss; and the autoplay bot with several balls in play.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "game/stage/drop_target_looks.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/launch_object_projectile.h"
#include "game/stage/mission_fans.h"
#include "game/stage/multiball.h"
#include "game/stage/multiball_hit.h"
#include "game/stage/ramp.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/vr/scripted_vr.h"
#include "runtime/vr/vr.h"
#include "tests/game/flow_fixture.h"

namespace {

using flow_test::json;
using flow_test::Rig;

constexpr int stage_1 = 5;
constexpr int fps = 90;

rt::SceneObject& must_find(const std::string& name) {
    rt::SceneObject* o = test::object_named(name);
    if (!o) throw std::runtime_error("stage 1 has no object '" + name + "'");
    return *o;
}
template <class T>
T& part_of(const std::string& name) {
    T* t = must_find(name).get<T>();
    if (!t) throw std::runtime_error("'" + name + "' lacks the part the test needs");
    return *t;
}

std::vector<std::string> features(const Rig& rig) {
    std::vector<std::string> out;
    for (const json& e : rig.events())
        if (e.value("event", "") == "feature") out.push_back(e.value("feature", ""));
    return out;
}

// A ball at rest somewhere, as a designer's test would put it.
void place(rt::SceneObject& ball, rt::Vec3 where) {
    rt::RigidBody& body = *ball.get<rt::RigidBody>();
    body.set_velocity({});
    body.set_kinematic(true);
    ball.set_world_position(where);
    body.set_kinematic(false);
}

class FullTableScene : public flow_test::RecordTest {
protected:
    bool start() {
        if (!rig.start_real(stage_1)) return false;
        rig.seconds(2.5);  // the first tip is over
        head = part_of<Launch_Object_Projectile>("Pinball").hitting_object;
        return true;
    }
    // Points the controller at `ball` and pulls the trigger: the strike the player makes.
    void strike(const std::string& ball) {
        rt::ScriptedVr& input = *rig.engine().vr().scripted();
        const rt::Vec3 hand = rt::tracking_to_world({{0.25f, 1.3f, 0.3f}, {}}).position;
        const rt::Vec3 at = must_find(ball).world_position();
        input.set_pose(rt::Hand::right, rt::vr().raw_pose(rt::world_to_tracking({hand, rt::look_rotation(at - hand)})));
        rig.frames(1);
        input.set_button(rt::Hand::right, rt::Button::trigger, true);
        rig.frames(1);
        input.set_button(rt::Hand::right, rt::Button::trigger, false);
    }
    // Puts `ball` at rest 1.4 m out from the head in line with `target` and strikes it; once
    // `arrived` holds (at most 1.5 s later) the ball is caught at rest in front of the player, so
    // that its way back loses nothing.
    template <class Arrived>
    void send(const std::string& ball, const std::string& target, Arrived arrived) {
        const rt::Vec3 aim = rt::normalize(must_find(target).world_position() - head);
        place(must_find(ball), head + aim * 1.4f);
        strike(ball);
        rig.run_until(arrived, static_cast<int>(1.5 * fps));
        place(must_find(ball), head + rt::Vec3{0.15f, -0.05f, 1.3f});
    }
    static bool lit(const std::string& target) { return part_of<DropTargetLooks>(target).shows_lit(); }

    Rig rig;
    rt::Vec3 head;
};

TEST_F(FullTableScene, ARouteThroughBothRampsAndTheFansIntoMultiballWhereOnlyTheLastBallLosesTheAttempt) {
    ASSERT_TRUE(start());
    Gameplay_Level_1& controller = part_of<Gameplay_Level_1>("Gameplay");
    Multiball& multiball = part_of<Multiball>("Multiball");
    ASSERT_TRUE(controller.ThisSceneIsLevel_1) << "stage 1 has the full table";
    Score_Mgr::play_time = 300;  // time for the whole route

    for (const char* target : {"Ramp Left Target 1", "Ramp Left Target 2", "Ramp Right Target 1", "Ramp Right Target 2",
                               "Fan Target 1", "Fan Target 2"}) {
        SCOPED_TRACE(target);
        send("Pinball", target, [&] { return lit(target); });
        EXPECT_TRUE(lit(target)) << "a struck ball reaches it";

    }
    EXPECT_TRUE(part_of<Ramp>("Ramp Left").has_been_hit_before);
    EXPECT_TRUE(part_of<Ramp>("Ramp Right").has_been_hit_before);
    EXPECT_TRUE(part_of<Mission_Fans>("Fan Mission").has_been_hit_before);
    EXPECT_TRUE(multiball.multiball_already_completed);
    EXPECT_TRUE(must_find("Multiball Lit").active_self());

    send("Pinball", "Lock 1 Trigger", [&] { return multiball.multiball_lock_1; });
    EXPECT_TRUE(multiball.multiball_lock_1);
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
    send("Pinball", "Lock 2 Trigger", [&] { return multiball.multiball_lock_2; });
    ASSERT_TRUE(multiball.multiball_lock_2);
    ASSERT_TRUE(must_find("Extra Balls").active_self());
    EXPECT_EQ(Score_Mgr::balls_in_play, 3);
    EXPECT_EQ(Score_Mgr::take, 1) << "the whole route in one attempt";
    const std::vector<std::string> told = features(rig);
    for (const char* f : {"ramp", "fan_mission", "multiball_lit", "multiball_started"})
        EXPECT_NE(std::find(told.begin(), told.end(), f), told.end()) << f;
    EXPECT_EQ(std::count(told.begin(), told.end(), "ramp"), 2);

    // The extra balls wait behind their gates, then come for the player.
    rt::SceneObject& extra = must_find("Extra Ball 1");
    const rt::Vec3 waiting = extra.world_position();
    rig.seconds(3);
    EXPECT_LT(rt::length(extra.world_position() - waiting), 0.05f) << "held at its place";
    rig.seconds(2.2);
    EXPECT_FALSE(must_find("Extra Ball Gates").active_self());

    // Struck with the pointer, like the main ball: away from the head.
    place(extra, head + rt::normalize(rt::Vec3{-0.4f, 0.1f, 1.0f}) * 1.4f);
    rig.frames(1);
    strike("Extra Ball 1");
    rig.frames(3);
    const rt::Vec3 pushed = extra.get<rt::RigidBody>()->velocity();
    EXPECT_GT(rt::length(pushed), 10.0f);
    EXPECT_GT(rt::dot(rt::normalize(pushed), rt::normalize(extra.world_position() - head)), 0.9f);

    // Lost one by one: only the last ends the attempt.
    const rt::Vec3 zone = must_find("Reset Zone").world_position();
    const int32_t take = Score_Mgr::take;
    int left = 3;
    for (const char* ball : {"Extra Ball 1", "Pinball", "Extra Ball 2"}) {
        SCOPED_TRACE(ball);
        place(must_find(ball), zone + rt::Vec3{static_cast<float>(left - 2), 0, 0});
        rig.frames(3);
        --left;
        if (left > 0) {
            EXPECT_EQ(Score_Mgr::balls_in_play, left);
            EXPECT_EQ(Score_Mgr::take, take);
            EXPECT_FALSE(must_find("Loose").active_self());
        }
    }
    EXPECT_EQ(Score_Mgr::take, take + 1) << "the last ball lost the attempt";
    EXPECT_TRUE(must_find("Loose").active_self());
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
    // The table is ready for the next attempt.
    EXPECT_FALSE(must_find("Extra Balls").active_self());
    EXPECT_FALSE(multiball.multiball_lock_1 || multiball.multiball_already_completed);
    EXPECT_FALSE(lit("Ramp Left Target 1"));
    EXPECT_TRUE(must_find("Lock 1").active_self());
}

TEST_F(FullTableScene, TheBotStrikesTheExtraBallHeadingForTheResetZone) {
    ASSERT_TRUE(start());
    Autoplay_Bot& bot = start_autoplay(false, 1);
    Score_Mgr::play_time = 300;
    part_of<Multiball>("Multiball").multiball_lock_1_activate();
    part_of<Multiball>("Multiball").multiball_lock_2_activate();
    part_of<Multiball>("Multiball").multiball_ball_colliderobject_hit();
    bot.min_strike_interval = 1e9f;  // no aimed strikes, only saves
    rig.frames(2);

    // The main ball and one extra ball rest far off; the other comes back at the player, in line
    // with nothing worth a strike.
    place(must_find("Pinball"), {0.5f, 3.5f, 6.0f});
    place(must_find("Extra Ball 1"), {-0.5f, 3.5f, 6.0f});
    rig.frames(15);  // whatever the bot did before, its finger is ready again
    rt::SceneObject& extra = must_find("Extra Ball 2");
    place(extra, head + rt::Vec3{0.1f, 0.6f, 1.5f});
    extra.get<rt::RigidBody>()->set_velocity({0, 0, -3});
    const int strikes = bot.strikes();
    rig.frames(20);
    EXPECT_GT(bot.strikes(), strikes) << "the ball at risk got the strike";
    EXPECT_GT(extra.get<rt::RigidBody>()->velocity().z, 0.0f) << "and was sent back into the stage";
    rig.frames(30);
    EXPECT_EQ(Score_Mgr::balls_in_play, 3) << "no ball lost";
}

}  // namespace
