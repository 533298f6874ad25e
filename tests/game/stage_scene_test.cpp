// The stage scene as shipped (build index 5) with the autoplay bot: a level won from a fresh
// start through to the next stage, a ball lost in the reset zone, and what the bot does and
// reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/hit_reaction.h"
#include "game/stage/launch_object_projectile.h"
#include "game/stage/level_timer.h"
#include "game/ui/tips.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/platform/platform.h"
#include "tests/game/flow_fixture.h"

namespace {

using flow_test::json;
using flow_test::Rig;
using test::object_named;

using StageScene = flow_test::RecordTest;

constexpr int stage_1 = 5;
constexpr int stage_2 = 6;
constexpr int frames_per_second = 90;

rt::SceneObject& must_find(const std::string& name) {
    rt::SceneObject* o = object_named(name);
    if (!o) throw std::runtime_error("the stage has no object '" + name + "'");
    return *o;
}

MM_AudioManager& audio_manager() { return *must_find("Audio Manager").get<MM_AudioManager>(); }
Gameplay_Level_1& controller() { return *must_find("Gameplay").get<Gameplay_Level_1>(); }

std::vector<json> events_named(const Rig& rig, const std::string& name) {
    std::vector<json> out;
    for (const json& e : rig.events())
        if (e["event"] == name) out.push_back(e);
    return out;
}

// Puts the ball somewhere, at rest, as a designer's test would.
void place_ball(rt::Vec3 where, rt::Vec3 velocity = {}) {
    rt::SceneObject& ball = must_find("Pinball");
    rt::RigidBody& body = *ball.get<rt::RigidBody>();
    body.set_velocity({});
    body.set_kinematic(true);
    ball.set_world_position(where);
    body.set_kinematic(false);
    body.set_velocity(velocity);
}

rt::Vec3 reset_zone_centre() { return must_find("Reset Zone").world_position(); }

// --- A level from launch to the next stage ---

TEST_F(StageScene, FromAFreshStartTheBotWinsLevelOneAndTheNextStageStartsWithTheBankedTime) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(0));
    start_autoplay(false, 1);

    // Home, then the stage as the play button starts it, then a won attempt.
    // The first stage from a fresh start has 30 s an attempt; the bot wins about half of those.
    ASSERT_TRUE(rig.run_until([] { return Score_Mgr::level == 1; }, 300 * frames_per_second))
        << "no level won in five minutes";
    const std::vector<int> loads = rig.loaded_indices();
    ASSERT_GE(loads.size(), 4u);
    EXPECT_EQ(loads[1], 2) << "launch lands at home";
    EXPECT_EQ((std::vector<int>(loads.end() - 2, loads.end())), (std::vector<int>{0, stage_1}));

    // The level is saved once, at once; the first milestone is the only one asked for.
    const std::vector<std::string>& calls = rig.store_calls();
    const auto set_level = std::find(calls.begin(), calls.end(), "set level=1");
    ASSERT_NE(set_level, calls.end());
    ASSERT_NE(set_level + 1, calls.end());
    EXPECT_EQ(*(set_level + 1), "save");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("set level=", 0) == 0; }),
              1);
    EXPECT_EQ(rt::platform().unlocked_achievements(), (std::vector<std::string>{"level_1_complete"}));

    // The bot told the event stream.
    const std::vector<json> ends = events_named(rig, "attempt_end");
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back()["result"], "won");
    EXPECT_EQ(ends.back()["targets_lit"], 13);
    EXPECT_EQ(ends.back()["take"], static_cast<int>(ends.size()));
    const std::vector<json> ups = events_named(rig, "level_up");
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0]["level"], 1);

    // Nine seconds of celebration, then the next stage through the loading scene.
    ASSERT_TRUE(rig.run_until([&] { return rig.scenes_now() == std::vector<int>{stage_2}; }, 12 * frames_per_second));
    const std::vector<int> after = rig.loaded_indices();
    EXPECT_EQ((std::vector<int>(after.end() - 4, after.end())), (std::vector<int>{0, stage_1, 0, stage_2}));
    EXPECT_EQ(Score_Mgr::free_time, 50);

    rig.frames(1);  // the new stage's start
    EXPECT_TRUE(Score_Mgr::win_level_1_won) << "the second stage marks level 1 won";
    EXPECT_EQ(Score_Mgr::play_time, 30 + 50);
    const Level_Timer& timer = *must_find("Level Timer").get<Level_Timer>();
    EXPECT_EQ(timer.level_time_int, 30);
    rig.seconds(1.05);
    EXPECT_EQ(timer.text->text, "79");
    EXPECT_EQ(Score_Mgr::level, 1) << "the level display loads the saved level, it does not raise it";
}

// --- A ball lost behind the player ---

TEST_F(StageScene, ABallInTheResetZoneCountsATakeAndComesBackAfterThreeSecondsWithTheNextTip) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.seconds(2.5);  // the first tip is over; the ball waits between its start bumpers
    const rt::Vec3 start = must_find("Pinball").get<Launch_Object_Projectile>()->ballposition_at_start;
    const Tips& tips = *must_find("Tips").get<Tips>();
    EXPECT_EQ(tips.tip_count, 2);
    const uint32_t spoken_before = audio_manager().voice_resetzonehit->play_count();
    ASSERT_EQ(Score_Mgr::take, 1);

    place_ball(reset_zone_centre());
    rig.frames(2);
    EXPECT_EQ(Score_Mgr::take, 2);
    EXPECT_EQ(controller().take_text->text, "2");
    EXPECT_EQ(audio_manager().voice_resetzonehit->play_count(), spoken_before + 1);
    EXPECT_EQ(audio_manager().voice_outoftime->play_count(), 0u);
    EXPECT_TRUE(must_find("msg_resetzone").active_self());
    EXPECT_FALSE(must_find("msg_outoftime").active_self());
    EXPECT_TRUE(must_find("Loose").active_self());
    EXPECT_LT(must_find("Pinball").world_position().y, -1.0f) << "the ball waits out of play";

    const uint32_t tip_2_before = audio_manager().voice_tip_liteupbeforetimerunsout->play_count();
    rig.seconds(2.8);
    EXPECT_TRUE(must_find("Loose").active_self()) << "still within the 3 s";
    EXPECT_FALSE(must_find("tip_2").active_self());
    rig.seconds(0.3);
    EXPECT_FALSE(must_find("Loose").active_self());
    EXPECT_LT(rt::length(must_find("Pinball").world_position() - start), 0.1f) << "relaunched from its start point";
    EXPECT_TRUE(must_find("tip_2").active_self());
    EXPECT_EQ(audio_manager().voice_tip_liteupbeforetimerunsout->play_count(), tip_2_before + 1);
    EXPECT_EQ(tips.tip_count, 3);
    EXPECT_EQ(Score_Mgr::play_time, 30) << "a new countdown";
}

// --- What the bot does ---

// The ball at rest `distance` metres out from the head along `direction`.
rt::Vec3 out_from_head(rt::Vec3 direction, float distance) {
    const rt::Vec3 head = must_find("Pinball").get<Launch_Object_Projectile>()->hitting_object;
    return head + rt::normalize(direction) * distance;
}

TEST_F(StageScene, TheBotStrikesWhenTheLineFromTheHeadThroughTheBallLeadsToAnUnlitTarget) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    Autoplay_Bot& bot = start_autoplay(false, 1);
    bot.skill_shot_patience = 0;
    rig.frames(1);
    Hit_Reaction& drummer = *must_find("Drummer").get<Hit_Reaction>();
    const rt::Vec3 head = must_find("Pinball").get<Launch_Object_Projectile>()->hitting_object;
    const rt::Vec3 to_drummer = must_find("Drummer").world_position() - head;
    const rt::Vec3 to_ceiling{0.2f, 0.5f, 1.0f};  // the ball stays in the still air about its start

    struct Case {
        const char* what;
        rt::Vec3 direction;
        bool lit_first;
        bool strikes;
    };
    const Case cases[] = {
        {"in line with the unlit drummer", to_drummer, false, true},
        {"in line with the drummer, lit already", to_drummer, true, false},
        {"in line with the ceiling", to_ceiling, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller().level_reset();
        if (c.lit_first) drummer.has_been_hit_before = true;
        place_ball(out_from_head(c.direction, 1.4f));
        const int before = bot.strikes();
        rig.frames(6);
        EXPECT_EQ(bot.strikes() > before, c.strikes);
        if (c.strikes) {
            rig.seconds(1.0);
            EXPECT_TRUE(drummer.has_been_hit_before) << "the strike sent the ball into the drummer";
        }
        rig.seconds(0.5);
    }
}

TEST_F(StageScene, TheBotStrikesABallHeadingForTheResetZoneAndReportsEachEndedAttempt) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    Autoplay_Bot& bot = start_autoplay(false, 1);
    rig.frames(1);

    // Coming back toward the player, in line with nothing worth a strike: saved.
    controller().level_reset();
    place_ball(out_from_head({0.0f, 0.5f, 1.0f}, 1.6f), {0.0f, 0.0f, -3.0f});
    const int before = bot.strikes();
    rig.frames(6);
    EXPECT_GT(bot.strikes(), before);
    rig.frames(20);
    EXPECT_EQ(Score_Mgr::take, 1) << "the ball stays in play";

    // Dropped into the zone, too late for a strike: the bot reports the loss.
    const int32_t lit = Score_Mgr::remaining_collectibles;  // whatever the save sent the ball into
    place_ball(reset_zone_centre());
    rig.frames(2);
    // Out of time in the next attempt.
    ASSERT_TRUE(rig.run_until([] { return !must_find("Loose").active_self(); }, 4 * frames_per_second));
    bot.min_strike_interval = 1e9f;  // no more aimed strikes
    Score_Mgr::play_time = 1;
    rig.seconds(2.5);

    const std::vector<json> ends = events_named(rig, "attempt_end");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0]["result"], "lost_reset_zone");
    EXPECT_EQ(ends[0]["take"], 1);
    EXPECT_EQ(ends[0]["targets_lit"], lit);
    EXPECT_EQ(ends[1]["result"], "lost_time");
    EXPECT_EQ(ends[1]["take"], 2);
    EXPECT_EQ(ends[1]["targets_lit"], 0);
    EXPECT_NEAR(ends[1]["time"].get<double>(), rig.engine().clock().game_time() - 1.5, 1.0);
    EXPECT_EQ(bot.attempts_ended(), 2);
    EXPECT_EQ(bot.attempts_won(), 0);
    EXPECT_TRUE(events_named(rig, "level_up").empty());
}

// --- The way back ---

TEST_F(StageScene, TheHomeButtonBesideThePlayerLeadsBackToTheHomeScene) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(stage_1));
    rig.frames(2);
    rt::ScriptedVr& input = *rig.engine().vr().scripted();
    const rt::Vec3 head = must_find("Head Camera").world_position();
    const rt::Vec3 button = must_find("Home Button").world_position();
    input.set_pose(rt::Hand::right, rt::vr().raw_pose(rt::world_to_tracking({head, rt::look_rotation(button - head)})));
    rig.frames(1);
    input.set_button(rt::Hand::right, rt::Button::trigger, true);
    rig.frames(1);
    input.set_button(rt::Hand::right, rt::Button::trigger, false);
    ASSERT_TRUE(rig.run_until([&] { return !rig.scenes_now().empty() && rig.scenes_now()[0] == 2; }, 60));
    EXPECT_EQ(Score_Mgr::level_to_load, 2);
}

}  // namespace
