// Striking the ball: the strike through the pointer, its direction and strength, the ball's mass
// per headset, the first strike of an attempt, the pointer line's colours, the launches, and the
// launcher ball's bonus time.
#include <gtest/gtest.h>

#include <string>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/ball_launcher.h"
#include "game/stage/controller_button_pressed.h"
#include "game/stage/launch_object_projectile.h"
#include "runtime/audio/audio.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/pointer.h"
#include "runtime/render/renderer.h"
#include "runtime/time/clock.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

using rt::Vec3;

// Both points repeat numbers written as text in strike_scene, so a change here needs the same
// change there.
const Vec3 head_at{0, 1.6f, 0};
const Vec3 ball_at{0.6f, 1.6f, 0.8f};  // 1 m from the head, along (0.6, 0, 0.8)

// Has to run before the harness starts, because the scenes name these assets by file name. Each
// harness has its own content directory, so a test that builds another harness calls this again.
void write_assets(test::TestContent& content) {
    test::write_file(content.dir() / "audio" / "click.json", R"({"length": 0.5})");
    // The five files are identical on purpose: the line tests compare which material is set, not
    // its colour. The red base and black emission still matter, as the tests expect the ball to
    // return to red and the launcher to start without a glow.
    for (const char* m : {"line_red", "line_white", "line_over", "launcher_look", "ball_look"})
        test::write_file(content.dir() / "materials" / (std::string(m) + ".json"),
                         R"({"color": [1, 0, 0, 1], "emission": [0, 0, 0, 1]})");
    // Differs from ball_look in colour, so the flash test can tell the struck look from the normal
    // one.
    test::write_file(content.dir() / "materials" / "black_look.json", R"({"color": [0, 0, 0, 1]})");
}

// Gives one scene object with no comma after it; the caller places the separators.
std::string source(const std::string& id) {
    return R"({"id": ")" + id + R"(", "components": [{"type": "AudioSource", "clip": "click"}]})";
}

// The audio and effect managers, with the sounds the strike and the launcher play.
std::string managers() {
    // This is a fragment of an object list with no comma at either end, so each scene adds its
    // own. The explosion is parked at y = -5, away from everything, so finding it at the ball
    // proves that a strike moved it there.
    return source("hit_sound") + "," + source("bell1") + "," + source("drums2") + R"(,
        {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager",
            "pinball_hit_1": "hit_sound", "bell_1": "bell1", "drums_2": "drums2"}]},
        {"id": "explosion", "transform": {"position": [0, -5, 0]}},
        {"id": "vfx", "tag": "vfxmanager", "behaviours": [{"type": "VFX_Manager", "explosion_1": "explosion",
            "_audiomanager": "audio"}]})";
}

// The head, the controller's line, the start bumpers, a timer prompt and the main ball at rest.
std::string strike_scene(bool with_over_material) {
    // The over material is either a quoted name or a bare null. The null has to stay outside
    // quotes, otherwise it would be read as a material called "null". The ball's launch force is
    // zero here, so every speed measured later comes from a strike or from the test itself.
    return R"({"objects": [
        {"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.6, 0]}},
        {"id": "pointer", "components": [{"type": "PointerLine", "material": "line_red"}],
         "behaviours": [{"type": "Controller_Button_Pressed", "red": "line_red", "white": "line_white",
                         "over_material": )" +
           std::string(with_over_material ? R"("line_over")" : "null") + R"(, "_linerenderer": "pointer"}]},
        {"id": "bumper_1"}, {"id": "bumper_2"}, {"id": "prompt"},
        {"id": "timer", "components": [{"type": "TextLabel"}],
         "behaviours": [{"type": "Level_Timer", "text": "timer", "hittheball_text": "prompt", "_ballhit": "ball"}]},
        {"id": "materials", "tag": "mgr_material", "behaviours": [{"type": "Material_Manager", "black": "black_look"}]},
        {"id": "ball", "tag": "ball", "transform": {"position": [0.6, 1.6, 0.8]},
         "components": [{"type": "RigidBody", "use_gravity": false, "continuous": true},
                        {"type": "SphereCollider", "radius": 0.1}, {"type": "InteractiveItem"},
                        {"type": "MeshRenderer", "shape": "sphere", "materials": ["ball_look"]}],
         "behaviours": [{"type": "Hit_LiteUpAndFadeDown"},
                        {"type": "Launch_Object_Projectile", "launch_force": [0, 0, 0]},
                        {"type": "Ball_Hit", "m_InteractiveItem": "ball", "start_bumper_1": "bumper_1",
                         "start_bumper_2": "bumper_2", "_controllerbuttonpressed": "pointer",
                         "_leveltimer": "timer"}]},
        )" + managers() +
           "]}";
}

// These helpers look the object up by name on each call and dereference the result unchecked, so
// they may be used only after a successful start of a scene that has the object and the component.
rt::RigidBody& body(const char* id) { return *test::object_named(id)->get<rt::RigidBody>(); }
Ball_Hit& ball_hit() { return *test::object_named("ball")->get<Ball_Hit>(); }
rt::PointerLine& line() { return *test::object_named("pointer")->get<rt::PointerLine>(); }
Controller_Button_Pressed& colours() { return *test::object_named("pointer")->get<Controller_Button_Pressed>(); }
bool active(const char* id) { return test::object_named(id)->active_self(); }

// The change of speed one strike gives a ball of `mass` at rest, along `direction`.
Vec3 one_strike(Vec3 direction, float mass) { return direction * (1500.0f * rt::time().physics_step() / mass); }

// Runs the strike scene in one harness per test. The usual order is start, then aim or call the
// ball directly, then run frames, and only then read speeds.
class BallStrike : public flow_test::RecordTest {
protected:
    // Returns the result instead of asserting, because a gtest ASSERT in a helper leaves only the
    // helper. Callers wrap it in ASSERT_TRUE so that the unchecked lookups are never reached after
    // a failed start.
    bool start(bool with_over_material = true) {
        write_assets(h.content());
        h.content().scene_text(0, "stage", strike_scene(with_over_material));
        if (!h.start(0)) return false;
        // Both frames are needed: after the first the ball still sits at the origin, as the launch
        // test below shows, and a strike from there would go in another direction.
        h.frames(2);  // the launch at scene start has put the ball back
        return true;
    }
    // Points the right controller from `from` at `target` (straight up when there is none).
    void aim(Vec3 from, const Vec3* target) {
        const Vec3 direction = target ? *target - from : Vec3{0, 1, 0};
        // The pose is built in world space so that tests can use scene points. The input wants the
        // device's raw pose, hence the conversion to tracking space and then to raw.
        const rt::VrPose pose{from, rt::look_rotation(direction)};
        h.input()->set_pose(rt::Hand::right, rt::vr().raw_pose(rt::world_to_tracking(pose)));
    }
    // Sets a held state that lasts until it is changed; a frame has to run before the game reacts
    // to it.
    void trigger(bool held) { h.input()->set_button(rt::Hand::right, rt::Button::trigger, held); }
    // Enough frames for at least one physics step, so that forces added have acted.
    void step() { h.frames(3); }

    test::EngineHarness h;
};

TEST_F(BallStrike, PointingAndPressingStrikesTheBallAwayFromTheRecordedHead) {
    ASSERT_TRUE(start());
    // Sounds are counted as a difference from here, so any one-shot played during start does not
    // disturb the check.
    const uint32_t one_shots = rt::audio().one_shots_started();
    // The controller is low and to the side: the strike does not follow its ray.
    const Vec3 hand{0.3f, 1.0f, 0.2f};
    // From hand to ball is (0.3, 0.6, 0.6), length 0.9, so a strike along the ray would rise with
    // a y share of 0.67. The expected direction has y = 0, which tells the two apart.
    aim(hand, &ball_at);
    h.frames(1);
    EXPECT_EQ(line().material, colours().over_material);
    EXPECT_TRUE(test::object_named("ball")->get<rt::InteractiveItem>()->is_over());

    // Switched on by hand so that finding it off afterwards can only be the work of the strike.
    test::object_named("prompt")->set_active(true);
    trigger(true);
    h.frames(1);
    EXPECT_EQ(line().material, colours().white);
    EXPECT_EQ(rt::audio().one_shots_started(), one_shots + 1);
    test::expect_near(test::object_named("explosion")->world_position(), ball_at);
    EXPECT_TRUE(ball_hit().is_ball_hit);
    EXPECT_FALSE(active("bumper_1"));
    EXPECT_FALSE(active("bumper_2"));
    EXPECT_FALSE(active("prompt"));

    trigger(false);
    step();
    // Read back rather than written as a number, because the ball's mass depends on the headset
    // type, which this test leaves at the harness default.
    const float mass = body("ball").mass();
    // One strike is expected to be a force of 1500 acting for a single physics step, so the speed
    // is 1500 times the step over the mass. A force applied in two steps would double it.
    test::expect_near(body("ball").velocity(), one_strike({0.6f, 0, 0.8f}, mass), 1e-3f);
    // The ball has flown off the ray: leaving it set the normal colour.
    EXPECT_EQ(line().material, colours().red);
}

struct MassCase {
    int32_t headset_type;
    float mass;
};

TEST_F(BallStrike, TheTetheredHeadsetsAndNoHeadsetGetTheLighterBall) {
    // 4095 and 4099 lie just outside the range 4096 to 4098 and pin both of its ends; 0 is the
    // separate case that also gets 0.7.
    const MassCase cases[] = {{0, 0.7f}, {4096, 0.7f}, {4097, 0.7f}, {4098, 0.7f},
                              {1, 1.0f}, {8, 1.0f},    {4095, 1.0f}, {4099, 1.0f}};
    for (const MassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "headset type " << c.headset_type);
        // Every case needs a fresh engine because the headset type is set before the scene starts.
        // The fixture's own harness stays unstarted in this test.
        test::EngineHarness run;
        run.vr.headset_type = c.headset_type;
        write_assets(run.content());
        run.content().scene_text(0, "stage", strike_scene(true));
        ASSERT_TRUE(run.start(0));
        run.frames(2);
        EXPECT_FLOAT_EQ(body("ball").mass(), c.mass);
        // Calls the handler directly, so the result does not depend on the pointer or the trigger.
        ball_hit().HandleDown();
        run.frames(3);
        // The force is the same for all headsets, so the lighter ball leaves faster: with a step
        // of 0.02 s it would be about 42.9 m/s at mass 0.7 and 30 m/s at mass 1.
        test::expect_near(body("ball").velocity(), one_strike({0.6f, 0, 0.8f}, c.mass), 1e-3f);
    }
}

TEST_F(BallStrike, AStrikeAddsToTheMotionAndKeepsTheHeadPositionOfTheStart) {
    ASSERT_TRUE(start());
    // Moving the head later changes nothing: the strike pushes away from where it was.
    test::object_named("head")->set_world_position({5, 5, 5});
    // Upward motion is at right angles to the strike, so the y part of the result shows whether
    // the old speed was kept and x and z show the strike. Using the moved head would push along
    // (-4.4, -3.4, -4.2), almost the opposite way.
    body("ball").set_velocity({0, 2, 0});
    ball_hit().HandleDown();
    step();
    const float mass = body("ball").mass();
    test::expect_near(body("ball").velocity(), Vec3{0, 2, 0} + one_strike({0.6f, 0, 0.8f}, mass), 1e-3f);
    // Despite its name, hitting_object holds a position: that of the head as recorded at the
    // start.
    test::expect_near(test::object_named("ball")->get<Launch_Object_Projectile>()->hitting_object, head_at);
}

TEST_F(BallStrike, OnlyTheFirstStrikeOfAnAttemptOpensTheFieldAndTakesThePromptDown) {
    ASSERT_TRUE(start());
    ball_hit().HandleDown();
    EXPECT_FALSE(active("bumper_1"));
    EXPECT_FALSE(active("prompt"));

    // Shown again by something else: a second strike leaves them.
    for (const char* id : {"bumper_1", "bumper_2", "prompt"}) test::object_named(id)->set_active(true);
    ball_hit().HandleDown();
    // is_ball_hit is already true here, so the second strike must skip the part that hides these
    // three.
    for (const char* id : {"bumper_1", "bumper_2", "prompt"}) EXPECT_TRUE(active(id)) << id;

    // The level reset brings the bumpers back and re-arms the first strike.
    test::object_named("bumper_1")->set_active(false);
    // The bumpers were just shown by hand. Without hiding them first, the check that the reset
    // shows them would pass even if the reset did nothing.
    test::object_named("bumper_2")->set_active(false);
    ball_hit().reset_ball_hit();
    EXPECT_FALSE(ball_hit().is_ball_hit);
    EXPECT_TRUE(active("bumper_1"));
    EXPECT_TRUE(active("bumper_2"));
    ball_hit().HandleDown();
    EXPECT_TRUE(ball_hit().is_ball_hit);
    EXPECT_FALSE(active("bumper_1"));
    // The prompt was still showing from the loop above, so this proves that the strike after the
    // reset counted as a first one.
    EXPECT_FALSE(active("prompt"));
}

TEST_F(BallStrike, AfterDisablingAndEnablingOneDownIsOneStrike) {
    ASSERT_TRUE(start());
    // Repeated so that a handler left behind on disabling would pile up: three leftovers plus the
    // current one would give four times the speed and four sounds.
    for (int i = 0; i < 3; ++i) {
        ball_hit().set_enabled(false);
        ball_hit().set_enabled(true);
    }
    const uint32_t one_shots = rt::audio().one_shots_started();
    // Raises the event instead of calling HandleDown, since the subscription itself is under test.
    test::object_named("ball")->get<rt::InteractiveItem>()->down.raise();
    step();
    test::expect_near(body("ball").velocity(), one_strike({0.6f, 0, 0.8f}, body("ball").mass()), 1e-3f);
    EXPECT_EQ(rt::audio().one_shots_started(), one_shots + 1);

    // Disabled, the ball hears nothing.
    ball_hit().set_enabled(false);
    // Clears the speed of the first strike, so anything left at the end would come from a second
    // one. With gravity off, an exact zero can be expected.
    body("ball").set_velocity({0, 0, 0});
    test::object_named("ball")->get<rt::InteractiveItem>()->down.raise();
    step();
    EXPECT_EQ(body("ball").velocity(), (Vec3{0, 0, 0}));
}

TEST_F(BallStrike, TheLineFlashesWhiteForAFifthOfASecondAndTheBallLightsUp) {
    ASSERT_TRUE(start());
    rt::Renderer& look = *test::object_named("ball")->get<rt::Renderer>();
    ball_hit().HandleDown();
    EXPECT_EQ(line().material, colours().white);
    // The ball turns to the Material_Manager's black within the call itself, before any frame has
    // run.
    EXPECT_EQ(look.shared_material()->color, rt::Color::black());
    h.seconds(0.1);
    EXPECT_EQ(look.shared_material()->color, rt::Color::red());
    // The waits add up: the line is still white at 0.15 s and red at 0.25 s, which brackets the
    // 0.2 s flash. The ball is already back to red at 0.1 s, so the two run on separate times.
    h.seconds(0.05);
    EXPECT_EQ(line().material, colours().white);
    h.seconds(0.1);
    EXPECT_EQ(line().material, colours().red);
}

TEST_F(BallStrike, WithoutAnOverMaterialTheLineKeepsItsLookOverTheBall) {
    ASSERT_TRUE(start(false));
    // White is neither the normal colour nor empty, so the check below would notice both a reset
    // to red and a null material being assigned.
    line().material = colours().white;
    aim({0, 1.6f, 0}, &ball_at);
    h.frames(1);
    ASSERT_TRUE(test::object_named("ball")->get<rt::InteractiveItem>()->is_over());
    EXPECT_EQ(line().material, colours().white);
    // Pointing straight up leaves the ball. Leaving still sets the normal colour, even though
    // entering changed nothing.
    aim({0, 1.6f, 0}, nullptr);
    h.frames(1);
    EXPECT_EQ(line().material, colours().red);
}

// The ball's own launches: at scene start through the origin for one frame, and the relaunch.
TEST_F(BallStrike, TheBallLaunchesFromItsStartPointAtSceneStartAndOnRelaunch) {
    // Uses its own scene instead of start(): the launch needs a force that is not zero and a known
    // mass, and without Ball_Hit nothing picks the mass by headset.
    write_assets(h.content());
    h.content().scene_text(0, "stage", R"({"objects": [
        {"id": "head", "tag": "MainCamera"},
        {"id": "ball", "tag": "ball", "transform": {"position": [1, 2, 3]},
         "components": [{"type": "RigidBody", "mass": 2, "use_gravity": false},
                        {"type": "SphereCollider", "radius": 0.1}],
         "behaviours": [{"type": "Launch_Object_Projectile", "launch_force": [0, 0, 100]}]}]})");
    ASSERT_TRUE(h.start(0));
    rt::SceneObject& ball = *test::object_named("ball");
    h.frames(1);  // on start: one frame at the origin
    EXPECT_EQ(ball.world_position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(body("ball").velocity(), (Vec3{0, 0, 0}));
    // The second frame puts the ball back at its start point; the launch speed is only checked
    // after the physics has stepped.
    h.frames(1);
    EXPECT_EQ(ball.world_position(), (Vec3{1, 2, 3}));
    step();
    // Force times step over mass: 100 over a mass of 2 gives 50 times the step, which would be 1
    // m/s for a step of 0.02 s.
    const Vec3 launch = Vec3{0, 0, 100} * (rt::time().physics_step() / 2.0f);
    test::expect_near(body("ball").velocity(), launch);

    auto& launcher = *ball.get<Launch_Object_Projectile>();
    test::expect_near(launcher.ballposition_at_start, {1, 2, 3});
    // Gives the relaunch something to undo. In the half second that follows the ball drifts well
    // away, so both the return to the start point and the cleared speed are really tested.
    body("ball").set_velocity({3, 3, 3});
    h.seconds(0.5);
    launcher.launch_skillshot();
    // The return is immediate, while the force waits for the next physics step, so the position is
    // checked before step() and the speed after it.
    EXPECT_EQ(ball.world_position(), (Vec3{1, 2, 3}));
    step();
    test::expect_near(body("ball").velocity(), launch);  // at rest first, then the launch alone

    // Shown again, the ball is at rest.
    ball.set_active(false);
    ball.set_active(true);
    // Read before any frame runs, so enabling the object must itself have cleared the speed.
    EXPECT_EQ(body("ball").velocity(), (Vec3{0, 0, 0}));
}

// The launcher ball, a ball of `tag` thrown at it from 1 m.
class BallLauncherTest : public flow_test::RecordTest {
protected:
    // The tag of the thrown ball is the only thing that varies, so differences between the tests
    // come from the tag alone. No frames are run here; the caller decides when to look.
    bool start(const std::string& thrown_tag) {
        write_assets(h.content());
        h.content().scene_text(0, "stage", R"({"objects": [)" + managers() + R"(,
            {"id": "launcher", "transform": {"position": [0, 1, 2]},
             "components": [{"type": "RigidBody", "use_gravity": false}, {"type": "SphereCollider", "radius": 0.1},
                            {"type": "MeshRenderer", "shape": "sphere", "materials": ["launcher_look"]}],
             "behaviours": [{"type": "BallLauncher", "launch_angle": [0, 0, 1]}]},
            {"id": "thrown", "tag": ")" + thrown_tag + R"(", "transform": {"position": [0, 1, 1]},
             "components": [{"type": "RigidBody", "use_gravity": false, "continuous": true},
                            {"type": "SphereCollider", "radius": 0.05}]}]})");
        return h.start(0);
    }
    // Reads the material now on the renderer, which is the launcher's own once flashing begins,
    // not the asset on disk.
    rt::Color emission() {
        return test::object_named("launcher")->get<rt::Renderer>()->shared_material()->get_color("_EmissionColor");
    }
    uint32_t plays(const char* id) { return test::object_named(id)->get<rt::AudioSource>()->play_count(); }

    test::EngineHarness h;
};

TEST_F(BallLauncherTest, ABallHittingItGivesTwoSecondsAndHidesIt) {
    // play_time is static and not tied to a scene, so each test sets it before starting. The two
    // bonus seconds then make it 9.
    Score_Mgr::play_time = 7;
    ASSERT_TRUE(start("ball"));
    h.frames(3);
    // Launched on its first enable, without flashing.
    test::expect_near(body("launcher").velocity(), Vec3{0, 0, 1} * rt::time().physics_step(), 1e-4f);
    EXPECT_EQ(emission(), rt::Color::black());

    // The centres are 1 m apart and the radii add up to 0.15 m, so at 10 m/s the ball arrives
    // after about 0.085 s, well within the half second that is run.
    body("thrown").set_velocity({0, 0, 10});
    h.seconds(0.5);
    rt::SceneObject& launcher = *test::object_named("launcher");
    EXPECT_FALSE(launcher.active_self());
    EXPECT_EQ(Score_Mgr::play_time, 9);
    EXPECT_EQ(plays("bell1"), 1u);
    EXPECT_EQ(plays("drums2"), 1u);
    // The launcher is already back at its start point while hidden, before it is shown again.
    EXPECT_EQ(launcher.world_position(), (Vec3{0, 1, 2}));

    // Shown again: at its start position, at rest, flashing white and black every 0.2 s.
    test::object_named("thrown")->set_world_position({5, 5, 5});
    // The thrown ball was moved away first; if it still lay in the launcher's path, a second hit
    // could hide it again and add two more seconds.
    launcher.set_active(true);
    EXPECT_EQ(emission(), rt::Color::white());
    // The samples fall at 0.1, 0.3 and 0.5 s, in the middle of the white, black and white phases,
    // so a frame more or less at a switch does not matter.
    h.seconds(0.1);
    EXPECT_EQ(emission(), rt::Color::white());
    h.seconds(0.2);
    EXPECT_EQ(emission(), rt::Color::black());
    h.seconds(0.2);
    EXPECT_EQ(emission(), rt::Color::white());
    // Only the first enable launches. After half a second of frames the speed is still exactly
    // zero, so no force was added this time.
    EXPECT_EQ(body("launcher").velocity(), (Vec3{0, 0, 0}));
    EXPECT_EQ(launcher.world_position(), (Vec3{0, 1, 2}));
    EXPECT_EQ(Score_Mgr::play_time, 9);
    // The flashing is the launcher's own material, not the shared one.
    EXPECT_EQ(rt::load_material("launcher_look")->emission, rt::Color::black());
}

TEST_F(BallLauncherTest, OtherObjectsHittingItChangeNothing) {
    Score_Mgr::play_time = 7;
    ASSERT_TRUE(start("scenery"));
    // Same throw as in the hit test, so the contact does take place and only the tag keeps the
    // launcher from reacting.
    body("thrown").set_velocity({0, 0, 10});
    h.seconds(0.5);
    EXPECT_TRUE(test::object_named("launcher")->active_self());
    EXPECT_EQ(Score_Mgr::play_time, 7);
    EXPECT_EQ(plays("bell1"), 0u);
}

TEST_F(BallLauncherTest, AMultiballBallCountsToo) {
    Score_Mgr::play_time = 7;
    ASSERT_TRUE(start("multi_ball"));
    body("thrown").set_velocity({0, 0, 10});
    h.seconds(0.5);
    EXPECT_FALSE(test::object_named("launcher")->active_self());
    // The bonus is the same two seconds as for the main ball.
    EXPECT_EQ(Score_Mgr::play_time, 9);
}

}  // namespace
