// The level controller and the reset zone: the thirteen lit flags, the win, the two kinds of
// loss and the table reset between attempts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/hit_reaction.h"
#include "game/stage/level_timer.h"
#include "runtime/physics/physics.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using nlohmann::json;

// Each name serves three times: as the id of a target object, as the Hit_Reaction field that
// stage() sets to true on it, and as the controller flag the win test reads. The order matters
// too: that test hits indices 0 to 11, then expects pa_l lit and sound_sign_1, the last entry,
// still dark.
const char* const kinds[] = {"pa_l",       "pa_r",       "monitor_l",   "monitor_r",    "amp_l",
                             "amp_r",      "musician_l", "musician_m",  "musician_r",   "merch_table",
                             "merch_sign_l", "sound_table", "sound_sign_1"};

// The innermost pair becomes a JSON object and the braces around it an array of one, because
// nlohmann reads a list of string-keyed pairs as an object. With one brace level less,
// "components" would be an object instead of an array.
json label(const std::string& id) { return {{"id", id}, {"components", {{{"type", "TextLabel"}}}}}; }
json hidden(const std::string& id) { return {{"id", id}, {"active", false}}; }
// Gravity is off so that a body stays where a test puts it. The radius of 0.1 is what the spacing
// in in_zone() has to clear.
json body(const std::string& id, const std::string& tag, rt::Vec3 at) {
    return {{"id", id},
            {"tag", tag},
            {"transform", {{"position", {at.x, at.y, at.z}}}},
            {"components",
             {{{"type", "RigidBody"}, {"use_gravity", false}}, {{"type", "SphereCollider"}, {"radius", 0.1}}}}};
}
// The clip is the 100 second blip that start() writes, so a source found silent within a few
// seconds was stopped and did not simply run out.
json sound(const std::string& id) {
    return {{"id", id}, {"parent", "audio"}, {"components", {{{"type", "AudioSource"}, {"clip", "blip"}}}}};
}

// A stage with the controller, its labels and message objects, the ball with its strike state,
// an extra multiball ball, an untagged body, a timer, the reset zone behind the player and the
// thirteen targets far off to the side. Win and Loose are plain objects here: only their
// activation is watched.
std::string stage(int level_time) {
    json objects = json::array();
    // The fields refer to other objects by id, and those objects are pushed further down. Renaming
    // an id there means changing it here and in the tests that look it up.
    objects.push_back({{"id", "controller"},
                       {"tag", "mgr_gameplay"},
                       {"behaviours",
                        {{{"type", "Gameplay_Level_1"},
                          {"score_collectibles_remain", "count"},
                          {"mission_skillshot", "mission"},
                          {"Win", "win"},
                          {"Loose", "loose"},
                          {"ball", "ball"},
                          {"ui_bonustime", "bonus"},
                          {"object_hit_text", "hit_label"},
                          {"take_text", "take"},
                          {"ranoutoftime", "msg_time"},
                          {"resetzone", "msg_zone"},
                          {"_leveltimer", "timer"}}}}});
    for (const char* id : {"count", "take", "hit_label", "timer_label", "skill_label"}) objects.push_back(label(id));
    // The 13 here matches the length of kinds and is what the label shows as "/ 13". It is a
    // separate setting, so a change in the number of targets has to be made in both places.
    objects.push_back({{"id", "number"},
                       {"components", {{{"type", "TextLabel"}}}},
                       {"behaviours", {{{"type", "Score_NumberRemaining"}, {"text", "number"}, {"number_of_collectibles", 13}}}}});
    objects.push_back({{"id", "mission"},
                       {"behaviours", {{{"type", "SkillShot"}, {"text", "skill_label"}, {"target", "skill_target"}}}}});
    objects.push_back({{"id", "skill_target"}, {"parent", "mission"}});
    // These start inactive, so finding one active later proves that the game code switched it on.
    for (const char* id : {"win", "loose", "bonus", "msg_time", "msg_zone", "prompt"}) objects.push_back(hidden(id));
    objects.push_back(body("ball", "ball", {0, 1, 1}));
    // back() is the ball pushed just above. Another push between the two statements would give the
    // strike state to the wrong object.
    objects.back()["behaviours"] = {
        {{"type", "Ball_Hit"}, {"start_bumper_1", "bumper_1"}, {"start_bumper_2", "bumper_2"}}};
    objects.push_back({{"id", "bumper_1"}});
    objects.push_back({{"id", "bumper_2"}});
    objects.push_back(body("extra", "multi_ball", {3, 1, 1}));
    objects.push_back(body("crate", "", {-3, 1, 1}));
    objects.push_back({{"id", "timer"},
                       {"behaviours",
                        {{{"type", "Level_Timer"},
                          {"level_time_int", level_time},
                          {"text", "timer_label"},
                          {"hittheball_text", "prompt"},
                          {"_ballhit", "ball"}}}}});
    objects.push_back({{"id", "audio"},
                       {"tag", "audiomanager"},
                       {"behaviours",
                        {{{"type", "MM_AudioManager"},
                          {"voice_outoftime", "voice_outoftime"},
                          {"voice_resetzonehit", "voice_resetzonehit"},
                          {"win_1", "win_1"}}}}});
    for (const char* id : {"voice_outoftime", "voice_resetzonehit", "win_1"}) objects.push_back(sound(id));
    // A cube of side 2 around z = -5 covers z from -6 to -4 and x and y from -1 to 1. The bodies
    // start at z = 1, well outside it.
    objects.push_back({{"id", "zone"},
                       {"transform", {{"position", {0, 0, -5}}}},
                       {"components", {{{"type", "BoxCollider"}, {"size", {2, 2, 2}}, {"is_trigger", true}}}},
                       {"behaviours", {{{"type", "GameOver"}}}}});
    // Targets stand 2 apart from x = 20 to x = 44 and are half a unit wide, so they touch neither
    // each other nor the bodies near the origin. Hits therefore come from hit() and not from stray
    // contacts.
    float x = 20;
    for (const char* kind : kinds) {
        const std::string id = kind;
        // The kind string is used as the field name, which tells this Hit_Reaction which of the
        // thirteen targets it is.
        objects.push_back({{"id", id},
                           {"transform", {{"position", {x, 5, 0}}}},
                           {"components", {{{"type", "BoxCollider"}, {"size", {0.5, 0.5, 0.5}}}}},
                           {"behaviours", {{{"type", "Hit_Reaction"}, {kind, true}, {"lit", id + "_lit"}, {"unlit", id + "_unlit"}}}}});
        objects.push_back({{"id", id + "_lit"}, {"parent", id}});
        objects.push_back({{"id", id + "_unlit"}, {"parent", id}});
        x += 2;
    }
    return json{{"objects", objects}}.dump();
}

class LevelController : public flow_test::RecordTest {
protected:
    // The default of 1000 seconds keeps the time-out away from tests that run just a few frames.
    // The clip and the scene must be written before the engine starts, since it loads them from
    // there.
    bool start(int level_time = 1000) {
        test::write_file(h.content().dir() / "audio" / "blip.json", R"({"length": 100})");
        h.content().scene_text(0, "stage", stage(level_time));
        return h.start(0);
    }
    static rt::SceneObject& obj(const std::string& id) {
        // Throwing on an unknown id makes a misspelt name fail the test with that name in the
        // message, where a null pointer would crash the whole run.
        rt::SceneObject* o = test::object_named(id);
        if (!o) throw std::runtime_error("no object " + id);
        return *o;
    }
    static Gameplay_Level_1& controller() { return *obj("controller").get<Gameplay_Level_1>(); }
    static std::string text(const std::string& id) { return obj(id).get<rt::TextLabel>()->text; }
    static uint32_t plays(const std::string& id) { return obj(id).get<rt::AudioSource>()->play_count(); }
    static bool active(const std::string& id) { return obj(id).active_self(); }
    // The physics reports a ball touching the target: the same entry the engine calls.
    static void hit(const std::string& target, const std::string& by = "ball") {
        // The reaction runs inside this call, so its effects can be checked as soon as hit()
        // returns, with no frame in between. The collider belongs to the body that struck and
        // own_collider to the target.
        rt::Collision c;
        c.collider = obj(by).get<rt::Collider>();
        c.own_collider = obj(target).get<rt::Collider>();
        obj(target).get<Hit_Reaction>()->on_collision(c);
    }
    // Puts a body into the reset zone, each at its own place so that they do not touch; the
    // trigger entry arrives with the next physics step.
    void into_reset_zone(const std::string& id) {
        obj(id).set_world_position(in_zone(id));
        h.frames(2);
    }
    // All three places lie inside the zone's cube even with the radius added (0.6 + 0.1 < 1). The
    // closest two are about 0.85 apart, more than the 0.2 at which the spheres would touch. An id
    // not named here gets the ball's place.
    static rt::Vec3 in_zone(const std::string& id) {
        if (id == "extra") return {0.6f, 0, -5};
        if (id == "crate") return {0, 0.6f, -5};
        return {-0.6f, 0, -5};
    }
    test::EngineHarness h;
};

TEST_F(LevelController, StartResetsTheTableForTheFirstAttempt) {
    // Both values differ from the 0 and 1 expected below, so the checks cannot pass on what was
    // there before.
    Score_Mgr::remaining_collectibles = 7;
    Score_Mgr::balls_in_play = 0;
    ASSERT_TRUE(start());
    h.frames(1);
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 0);
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
    EXPECT_EQ(text("count"), "0");
    EXPECT_EQ(text("hit_label"), "");
    EXPECT_EQ(text("number"), "/ 13");
    EXPECT_TRUE(active("mission"));
    EXPECT_TRUE(active("bumper_1"));
    EXPECT_TRUE(active("bumper_2"));
    EXPECT_FALSE(active("win"));
    EXPECT_FALSE(active("loose"));
    // stage() marks neither child inactive, so the dark lit child is the work of the behaviours.
    for (const char* kind : kinds) {
        EXPECT_TRUE(active(std::string(kind) + "_unlit")) << kind;
        EXPECT_FALSE(active(std::string(kind) + "_lit")) << kind;
    }
}

TEST_F(LevelController, TheThirteenthDifferentTargetWinsFromInsideItsHit) {
    // An attempt number other than 1 makes the return to 1 after the win visible.
    Score_Mgr::take = 4;
    ASSERT_TRUE(start());
    h.frames(1);
    Gameplay_Level_1& c = controller();
    obj("ball").get<Ball_Hit>()->HandleDown();  // struck: the bumpers go
    ASSERT_FALSE(active("bumper_1"));

    // Indices 0 to 11 light twelve different flags, one short of the win.
    for (int i = 0; i < 12; ++i) hit(kinds[i]);
    hit(kinds[0]);  // a repeated hit sets its flag again and counts nothing
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 12);
    EXPECT_EQ(text("count"), "12");
    EXPECT_TRUE(c.pa_l);
    EXPECT_FALSE(c.sound_sign_1);
    EXPECT_FALSE(active("win"));
    EXPECT_FALSE(c.win_in_progress);

    hit(kinds[12]);
    // All of the win happened inside that hit, before any frame ran.
    EXPECT_TRUE(active("win"));
    // This flag outlives the table reset checked below. It is still set when the ball reaches the
    // reset zone in the last test, where no loss follows.
    EXPECT_TRUE(c.win_in_progress);
    EXPECT_EQ(Score_Mgr::take, 1);
    EXPECT_EQ(text("take"), "1");
    EXPECT_TRUE(obj("timer").get<Level_Timer>()->player_won);
    // The ball is parked below the table at rest. It is not left kinematic, so physics can move it
    // again in the next attempt.
    EXPECT_EQ(obj("ball").world_position(), (rt::Vec3{0, -10, 0}));
    EXPECT_EQ(obj("ball").get<rt::RigidBody>()->velocity(), (rt::Vec3{0, 0, 0}));
    EXPECT_FALSE(obj("ball").get<rt::RigidBody>()->is_kinematic());
    // ... and the table is reset for the next attempt.
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 0);
    EXPECT_EQ(text("count"), "0");
    EXPECT_FALSE(c.pa_l || c.pa_r || c.monitor_l || c.monitor_r || c.amp_l || c.amp_r || c.musician_l ||
                 c.musician_m || c.musician_r || c.merch_table || c.merch_sign_l || c.sound_table || c.sound_sign_1);
    EXPECT_TRUE(active("bumper_1"));
    EXPECT_FALSE(obj("ball").get<Ball_Hit>()->is_ball_hit);
    // The target that completes the win is reset while its own hit is still being handled. If it
    // marked itself lit or hit after the controller's reset, it would begin the next attempt
    // already used up.
    EXPECT_FALSE(active(std::string(kinds[12]) + "_lit"));
    EXPECT_FALSE(obj(kinds[12]).get<Hit_Reaction>()->has_been_hit_before);
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
}

TEST_F(LevelController, TwoBallsInPlayLoseOnlyWhenBothReachTheResetZone) {
    ASSERT_TRUE(start());
    h.frames(1);
    // Set directly, because no multiball is triggered here. The count then goes 2, 1 and 0, and
    // the loss comes at 0.
    Score_Mgr::balls_in_play = 2;  // a multiball ball joined
    into_reset_zone("crate");      // neither "ball" nor "multi_ball"
    EXPECT_EQ(Score_Mgr::balls_in_play, 2);
    into_reset_zone("extra");
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);
    EXPECT_FALSE(active("loose"));
    EXPECT_EQ(Score_Mgr::take, 1);

    into_reset_zone("ball");
    EXPECT_TRUE(active("loose"));
    EXPECT_EQ(Score_Mgr::take, 2);
    EXPECT_EQ(text("take"), "2");
    EXPECT_TRUE(obj("timer").get<Level_Timer>()->player_lost);
    EXPECT_EQ(Score_Mgr::balls_in_play, 1);  // reset for the next attempt
    // The loss brings the count back to 1 without moving the extra ball, which still lies in the
    // zone.
    EXPECT_EQ(obj("extra").world_position(), in_zone("extra"));  // extra balls are left where they are
}

TEST_F(LevelController, ATimeOutAndAResetZoneLossEachShowTheirOwnMessageAndVoice) {
    ASSERT_TRUE(start(2));
    // Started by hand so that the loss has a win sound to silence, which is checked below.
    obj("win_1").get<rt::AudioSource>()->play();
    h.seconds(2.5);  // the timer reaches 0
    Gameplay_Level_1& c = controller();
    ASSERT_TRUE(active("loose"));
    EXPECT_TRUE(active("msg_time"));
    EXPECT_FALSE(active("msg_zone"));
    EXPECT_EQ(plays("voice_outoftime"), 1u);
    EXPECT_EQ(plays("voice_resetzonehit"), 0u);
    // The flag must be cleared once the loss is handled, or the reset-zone loss below would be
    // announced as a time-out too.
    EXPECT_FALSE(c.ran_out_of_time);
    EXPECT_FALSE(obj("win_1").get<rt::AudioSource>()->is_playing());
    EXPECT_EQ(Score_Mgr::take, 2);

    // With the object inactive again, the second loss has to activate it anew for the check to
    // pass.
    obj("loose").set_active(false);  // as the lose sequence does at its end
    into_reset_zone("ball");
    EXPECT_TRUE(active("loose"));
    EXPECT_FALSE(active("msg_time"));
    EXPECT_TRUE(active("msg_zone"));
    EXPECT_EQ(plays("voice_outoftime"), 1u);
    EXPECT_EQ(plays("voice_resetzonehit"), 1u);
    EXPECT_EQ(Score_Mgr::take, 3);
    EXPECT_EQ(text("take"), "3");
}

TEST_F(LevelController, ABallInTheResetZoneDuringTheWinLosesNothing) {
    ASSERT_TRUE(start());
    h.frames(1);
    for (const char* kind : kinds) hit(kind);
    ASSERT_TRUE(controller().win_in_progress);
    into_reset_zone("ball");
    // The ball is still counted out, from 1 to 0, but during the win this starts no loss: the
    // attempt stays at 1, and no reset brings the count back.
    EXPECT_EQ(Score_Mgr::balls_in_play, 0);
    EXPECT_EQ(Score_Mgr::take, 1);
    EXPECT_FALSE(active("loose"));
    EXPECT_FALSE(obj("timer").get<Level_Timer>()->player_lost);
    EXPECT_EQ(plays("voice_resetzonehit"), 0u);
}

}  // namespace
