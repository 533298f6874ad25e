// Hit and pulse effects: the running chase, heartbeat and spin; the ball's black flash, the
// white flash and the swell on a hit; the looks applied on enable; the light flashes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "game/fx/flash_white_on_hit.h"
#include "game/fx/heart_beat_pulse.h"
#include "game/fx/hit_by_pinball.h"
#include "game/fx/hit_lite_up_and_fade_down.h"
#include "game/fx/light_adjustments.h"
#include "game/fx/lite_me_on_start.h"
#include "game/fx/liteup_text.h"
#include "game/fx/liteup_text_reset.h"
#include "game/fx/pulse.h"
#include "game/fx/rotator.h"
#include "game/stage/material_manager.h"
#include "runtime/audio/audio.h"
#include "runtime/components/text_label.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/render/light.h"
#include "runtime/render/renderer.h"
#include "runtime/time/clock.h"
#include "tests/support/expect_math.h"
#include "tests/support/look_timeline.h"
#include "tests/support/test_engine.h"

namespace {

using test::Timeline;
using test::watch;

// Each test builds a small scene from JSON text, steps a simulated clock and sets an effect off by
// enabling it, starting its sequence or handing it a collision. Small helpers reduce the state on
// show, such as a scale, a colour or a material name, to a short string, which `watch` samples
// into a Timeline of millisecond and look, with one entry at 0 and one for each change. The
// helpers find their objects by name in the running scene, so `start` has to succeed before they
// are called, and the scene has to contain the names they use.
std::string number(float v) {
    char buf[32];
    // Two fixed decimals keep tiny float differences from showing up as extra timeline entries:
    // 1.01f gives "1.01" and 1 gives "1.00".
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

// Turns a colour into a word for timelines. An unexpected colour becomes "other", so it shows as a
// mismatch instead of passing for a known one.
std::string color_name(rt::Color c) {
    if (c == rt::Color::black()) return "black";
    if (c == rt::Color{0, 1, 0, 1}) return "green";
    if (c == rt::Color::white()) return "white";
    // The same numbers as the lamp's colour in kStrikeBall; change both together, or a restored
    // lamp reads as "other".
    if (c == rt::Color{0.2f, 0.4f, 0.8f, 1}) return "start";
    return "other";
}

// A collision with the collider of `by`, as the physics delivers it.
rt::Collision collision_with(const char* by) {
    // Only the collider is filled in, so handlers called this way can rely on who hit them but not
    // on contact details. `by` must name an object in the scene.
    rt::Collision c;
    c.collider = test::object_named(by)->get<rt::Collider>();
    return c;
}

class HitEffects : public ::testing::Test {
protected:
    // `objects` is pasted between the brackets of a JSON array, so it must be comma-separated
    // objects without a trailing comma. At the default 100 frames a second a frame lasts 10 ms,
    // fine enough to place changes at 50 and 100 ms. The result has to be asserted, since the rest
    // of a test needs a running scene.
    bool start(const std::string& objects, double fps = 100) {
        // The files must exist before the engine starts and the scene asks for them. Only "black"
        // has a black emission; the others share one look and are told apart by name.
        for (const char* m : {"ball_look", "black", "hit_white", "lit", "dark", "plain"})
            test::write_file(h.content().dir() / "materials" / (std::string(m) + ".json"),
                             std::string(R"({"color": [0.5, 0.5, 0.5, 1], "emission": )") +
                                 (std::string(m) == "black" ? "[0, 0, 0, 1]" : "[0.1, 0.2, 0.3, 1]") + "}");
        // Half a second long, so a source set off by a hit is still playing when the test checks
        // it straight after.
        test::write_file(h.content().dir() / "audio" / "clip.json", R"({"length": 0.5})");
        h.content().scene_text(0, "stage", R"({"objects": [)" + objects + "]}");
        return h.start(0, fps);
    }
    test::EngineHarness h;
};

// A piece of the object list, to be joined to others with commas. The two sources stand on their
// own objects, so drum plays can be counted apart from the pinball hit sound.
const char* const kAudioManager = R"({"id": "drum", "components": [{"type": "AudioSource", "clip": "clip"}]},
    {"id": "hit_sound", "components": [{"type": "AudioSource", "clip": "clip"}]},
    {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager", "drums_2": "drum",
                                                          "pinball_hit_1": "hit_sound"}]})";
// Three possible colliders for the tag tests: the main ball, a ball with another tag and an
// untagged wall. Effects that answer only to the main ball must ignore the last two.
const char* const kBall = R"({"id": "ball", "tag": "ball", "components": [{"type": "SphereCollider", "radius": 0.05}]},
    {"id": "extra", "tag": "multi_ball", "components": [{"type": "SphereCollider", "radius": 0.05}]},
    {"id": "wall", "components": [{"type": "BoxCollider"}]})";

// Counts plays since the scene started, so tests compare running totals. It needs kAudioManager in
// the scene, which holds "drum".
uint32_t drum_plays() { return test::object_named("drum")->get<rt::AudioSource>()->play_count(); }

// --- Pulse ---

std::string pulse_look() {
    // One digit per object in order, 1 for active: "111000" means the first three are on and the
    // rest off.
    std::string s;
    for (const char* id : {"p1", "p2", "p3", "p4", "p5", "p6"}) s += test::object_named(id)->active_self() ? '1' : '0';
    return s;
}

// At 10 frames a second one chase step of 0.1 s is exactly one frame, so every step lands on its
// own entry.
TEST_F(HitEffects, PulseChasesOnThenOffAndRestsForTheInterval) {
    ASSERT_TRUE(start(R"({"id": "p1"}, {"id": "p2"}, {"id": "p3"}, {"id": "p4"}, {"id": "p5"}, {"id": "p6"},
        {"id": "pulse", "behaviours": [{"type": "Pulse", "time_interval": 1, "chase_speed": 0.1,
            "pulse_1": "p1", "pulse_2": "p2", "pulse_3": "p3", "pulse_4": "p4", "pulse_5": "p5", "pulse_6": "p6"}]})",
                      10));
    // All six are active in the scene, so this look shows that the chase has not touched them yet;
    // its first step leaves only p1 on.
    EXPECT_EQ(pulse_look(), "111111") << "nothing before start";
    h.frames(1);  // start
    // Six steps on (0 to 500 ms), six steps off in the same order (600 to 1100 ms), then dark
    // until 2200 ms. The dark gap is 1.1 s: the 1 s interval plus a further 0.1 s.
    EXPECT_EQ(watch(h, 2.3, pulse_look),
              (Timeline{{0, "100000"},    {100, "110000"},  {200, "111000"},  {300, "111100"},  {400, "111110"},
                        {500, "111111"},  {600, "011111"},  {700, "001111"},  {800, "000111"},  {900, "000011"},
                        {1000, "000001"}, {1100, "000000"}, {2200, "100000"}, {2300, "110000"}}));
}

TEST_F(HitEffects, PulseDeactivatedAndShownAgainDoesNotRestart) {
    ASSERT_TRUE(start(R"({"id": "p1"}, {"id": "p2"}, {"id": "p3"}, {"id": "p4"}, {"id": "p5"}, {"id": "p6"},
        {"id": "pulse", "behaviours": [{"type": "Pulse", "time_interval": 1, "chase_speed": 0.1,
            "pulse_1": "p1", "pulse_2": "p2", "pulse_3": "p3", "pulse_4": "p4", "pulse_5": "p5", "pulse_6": "p6"}]})",
                      10));
    // Three frames: the first starts the chase with p1, the next two add p2 and p3, which gives
    // "111000".
    h.seconds(0.3);
    rt::SceneObject* pulse = test::object_named("pulse");
    pulse->set_active(false);
    pulse->set_active(true);
    // Three seconds is longer than a whole 2.2 s cycle, so a chase that resumed or began again
    // would be seen. The lights stay frozen where the deactivation caught them.
    EXPECT_EQ(watch(h, 3, pulse_look), (Timeline{{0, "111000"}}));
}

// --- HeartBeatPulse ---

std::string heart_look() { return number(test::object_named("heart")->local_scale().x); }

// The scene gives a scale of 3 to show that the beat sets absolute sizes, 1.01 and 1, and does not
// multiply the object's own scale.
TEST_F(HitEffects, HeartBeatsAt1Point01For0Point1AndRestsAt1For0Point2) {
    ASSERT_TRUE(start(R"({"id": "heart", "transform": {"scale": 3}, "behaviours": [{"type": "HeartBeatPulse"}]})", 10));
    // No frame is run first, so the entry at 0 shows that the beat sets in on enable. Each cycle
    // is 0.1 s swollen plus 0.2 s at rest, hence a new beat every 300 ms.
    EXPECT_EQ(watch(h, 1, heart_look),
              (Timeline{{0, "1.01"}, {100, "1.00"}, {300, "1.01"}, {400, "1.00"}, {600, "1.01"}, {700, "1.00"}, {900, "1.01"}, {1000, "1.00"}}));
    EXPECT_EQ(test::object_named("heart")->local_scale(), (rt::Vec3{1, 1, 1}));
}

TEST_F(HitEffects, HeartBeatEnabledAgainStartsANewBeatAt1Point01) {
    ASSERT_TRUE(start(R"({"id": "heart", "behaviours": [{"type": "HeartBeatPulse"}]})", 10));
    auto* heart = test::object_named("heart")->get<HeartBeatPulse>();
    // The first beat ended at 0.1 s and the next is due at 0.3 s. If the old sequence survived the
    // toggle, it would swell the heart again 100 ms into the watch, just where 1.00 is expected.
    h.seconds(0.2);  // resting
    heart->set_enabled(false);
    heart->set_enabled(true);
    EXPECT_EQ(watch(h, 0.5, heart_look), (Timeline{{0, "1.01"}, {100, "1.00"}, {300, "1.01"}, {400, "1.00"}}))
        << "one beat, not two";
    h.seconds(0.1);
    // Switching the whole object off and on must restart the beat just as switching the component
    // does.
    test::object_named("heart")->set_active(false);
    test::object_named("heart")->set_active(true);
    EXPECT_EQ(watch(h, 0.3, heart_look), (Timeline{{0, "1.01"}, {100, "1.00"}, {300, "1.01"}}));
}

// --- Rotator ---

TEST_F(HitEffects, RotatorTurnsPerFrameAboutItsOwnAxes) {
    // The 90 degree tilt about z moves the object's y axis away from the world's, so a turn about
    // the wrong one would show. The turn is per frame and not scaled by time, so the frame rate of
    // 72 decides the total: 72 x 1 x 2 = 144 degrees.
    ASSERT_TRUE(start(R"({"id": "spin", "transform": {"euler": [0, 0, 90]},
        "behaviours": [{"type": "Rotator", "rotate_amount": [0, 1, 0], "speed_multiplier": 2}]})", 72));
    rt::SceneObject* spin = test::object_named("spin");
    const rt::Quat at_start = spin->world_rotation();
    const rt::Vec3 axis = spin->up();
    h.seconds(1);  // 72 frames of 2 degrees
    // Multiplying on the right applies the turn in the object's own axes; the other order would
    // turn it about the world's y axis.
    const rt::Quat expected = at_start * rt::from_euler_degrees({0, 144, 0});
    test::expect_near(spin->up(), axis);  // turned about its own y axis
    test::expect_near(spin->forward(), expected * rt::Vec3{0, 0, 1});
    // Checks the size of the angle without using the quaternion helpers for the expected value.
    // The cosine is the same for a turn either way, so the direction rests on the check before it.
    EXPECT_NEAR(rt::dot(at_start * rt::Vec3{0, 0, 1}, spin->forward()), std::cos(144.0f * 3.14159265f / 180.0f), 1e-4f);
}

// --- Hit_By_Pinball ---

TEST_F(HitEffects, HitByPinballSwellsByATenthOfItsOwnScaleThenGoesBack) {
    ASSERT_TRUE(start(std::string(kBall) + R"(, {"id": "amp", "transform": {"scale": 2},
        "components": [{"type": "AudioSource", "clip": "clip"}, {"type": "BoxCollider"}],
        "behaviours": [{"type": "Hit_By_Pinball"}]})"));
    // Lets the behaviours start before a handler is called directly.
    h.frames(1);
    auto* amp = test::object_named("amp")->get<Hit_By_Pinball>();
    auto look = [] { return number(test::object_named("amp")->local_scale().x) + "/" +
                            number(test::object_named("amp")->local_scale().z); };
    // The rejected hits come first, while scale and play count are untouched, so any reaction to
    // them would show.
    amp->on_collision(collision_with("extra"));
    amp->on_collision(collision_with("wall"));
    EXPECT_EQ(test::object_named("amp")->local_scale(), (rt::Vec3{2, 2, 2})) << "only the main ball counts";
    EXPECT_EQ(test::object_named("amp")->get<rt::AudioSource>()->play_count(), 0u);

    amp->on_collision(collision_with("ball"));
    // 2 plus a tenth of 2 is 2.2 on all axes, and it is there at once, before another frame runs.
    EXPECT_EQ(test::object_named("amp")->local_scale(), (rt::Vec3{2.2f, 2.2f, 2.2f}));
    EXPECT_TRUE(test::object_named("amp")->get<rt::AudioSource>()->is_playing());
    EXPECT_EQ(watch(h, 0.5, look), (Timeline{{0, "2.20/2.20"}, {100, "2.00/2.00"}}));
    EXPECT_EQ(test::object_named("amp")->local_scale(), (rt::Vec3{2, 2, 2}));
}

// The other tests call the handler by hand; this one lets the physics find the contact, which also
// covers the delivery and the tag of the real collider.
TEST_F(HitEffects, HitByPinballReactsToARealCollisionWithTheBall) {
    ASSERT_TRUE(start(R"({"id": "ball", "tag": "ball", "transform": {"position": [0, 0, -1]},
            "components": [{"type": "RigidBody", "use_gravity": false, "continuous": true, "velocity": [0, 0, 5]},
                           {"type": "SphereCollider", "radius": 0.05, "bounce": 1}]},
        {"id": "amp", "transform": {"scale": 2}, "components": [{"type": "AudioSource", "clip": "clip"},
                                                                {"type": "BoxCollider", "size": [0.5, 0.5, 0.1], "bounce": 1}],
         "behaviours": [{"type": "Hit_By_Pinball"}]})"));
    bool swelled = false;
    // The ball covers the 1 unit to the box's centre in 0.2 s at speed 5, about 20 frames, so 100
    // leave ample room. The scale is checked after every frame because the swell lasts only 0.1 s.
    for (int i = 0; i < 100 && !swelled; ++i) {
        h.frames(1);
        swelled = test::object_named("amp")->local_scale() == rt::Vec3{2.2f, 2.2f, 2.2f};
    }
    EXPECT_TRUE(swelled);
    EXPECT_EQ(test::object_named("amp")->get<rt::AudioSource>()->play_count(), 1u);
    h.seconds(0.5);
    EXPECT_EQ(test::object_named("amp")->local_scale(), (rt::Vec3{2, 2, 2}));
}

// --- FlashWhiteOnHit ---

std::string material_of(const char* id) {
    // Reads the name only, and a renderer's own copy keeps the name of its source. Tests that must
    // tell a copy from the shared material compare the references as well.
    const rt::MaterialRef m = test::object_named(id)->get<rt::Renderer>()->shared_material();
    return m ? m->name : "none";
}

TEST_F(HitEffects, FlashWhiteShowsTheHitMaterialForATenthWithADrumHit) {
    ASSERT_TRUE(start(std::string(kAudioManager) + "," + kBall + R"(,
        {"id": "monitor", "components": [{"type": "MeshRenderer", "materials": ["plain"]}]},
        {"id": "target", "behaviours": [{"type": "FlashWhiteOnHit", "hit_material": "hit_white", "object_to_liteup": "monitor"}]})"));
    h.frames(1);
    auto* flash = test::object_named("target")->get<FlashWhiteOnHit>();
    flash->on_collision(collision_with("extra"));
    flash->on_collision(collision_with("wall"));
    EXPECT_EQ(material_of("monitor"), "plain");
    EXPECT_EQ(drum_plays(), 0u) << "no sound for anything but the main ball";

    flash->on_collision(collision_with("ball"));
    EXPECT_EQ(drum_plays(), 1u);
    // Compares the reference, not just the name: the flash puts the shared material itself on the
    // renderer, and afterwards the original shared one comes back.
    EXPECT_EQ(test::object_named("monitor")->get<rt::Renderer>()->shared_material(), rt::load_material("hit_white"));
    EXPECT_EQ(watch(h, 0.3, [] { return material_of("monitor"); }), (Timeline{{0, "hit_white"}, {100, "plain"}}));
    EXPECT_EQ(test::object_named("monitor")->get<rt::Renderer>()->shared_material(), rt::load_material("plain"));
}

// Covers two ways of having nothing to light: a target object without a renderer, and no target
// set at all. Each must still count as one drum hit, hence 2.
TEST_F(HitEffects, FlashWhiteWithoutAMeshRendererStillPlaysTheDrum) {
    ASSERT_TRUE(start(std::string(kAudioManager) + "," + kBall + R"(, {"id": "bare"},
        {"id": "target", "behaviours": [{"type": "FlashWhiteOnHit", "hit_material": "hit_white", "object_to_liteup": "bare"}]},
        {"id": "unset", "behaviours": [{"type": "FlashWhiteOnHit", "hit_material": "hit_white"}]})"));
    h.frames(1);
    test::object_named("target")->get<FlashWhiteOnHit>()->on_collision(collision_with("ball"));
    test::object_named("unset")->get<FlashWhiteOnHit>()->on_collision(collision_with("ball"));
    // Runs past the 0.1 s flash, so the step that puts the material back is also reached without a
    // renderer.
    h.seconds(0.2);
    EXPECT_EQ(drum_plays(), 2u);
    EXPECT_EQ(test::object_named("bare")->get<rt::Renderer>(), nullptr);
}

// --- Hit_LiteUpAndFadeDown and Light_Adjustments ---

const char* const kStrikeBall = R"({"id": "materials", "tag": "mgr_material", "behaviours": [{"type": "Material_Manager", "black": "black"}]},
    {"id": "lamp", "components": [{"type": "Light", "color": [0.2, 0.4, 0.8, 1]}], "behaviours": [{"type": "Light_Adjustments"}]},
    {"id": "pinball", "tag": "ball", "components": [{"type": "MeshRenderer", "materials": ["ball_look"]}, {"type": "SphereCollider", "radius": 0.05}],
     "behaviours": [{"type": "Hit_LiteUpAndFadeDown", "ball_light": "lamp"}]})";

// Looks at "pinball" from kStrikeBall, not at "ball" from kBall; both carry the ball tag and can
// be in one scene.
std::string ball_look() {
    const rt::MaterialRef m = test::object_named("pinball")->get<rt::Renderer>()->shared_material();
    return m ? m->name : "none";
}
std::string lamp_look() { return color_name(test::object_named("lamp")->get<rt::Light>()->color); }

// The second hit lands at 30 ms, while ball and lamp are still black. Had it remembered the
// material it found, it would put black back at 80 ms; the ball must return to its own look
// instead.
TEST_F(HitEffects, TwoBallHitsThreeHundredthsApartEachRestoreTheBallsOwnMaterial) {
    ASSERT_TRUE(start(std::string(kAudioManager) + "," + kBall + "," + kStrikeBall));  // 0.01 s frames
    h.frames(1);
    auto* hit = test::object_named("pinball")->get<Hit_LiteUpAndFadeDown>();
    rt::Renderer* renderer = test::object_named("pinball")->get<rt::Renderer>();
    // Sounds are counted from here, so anything played while the scene started does not matter.
    const uint32_t shots = rt::audio().one_shots_started();

    hit->on_collision(collision_with("wall"));  // any object, no tag test
    EXPECT_EQ(ball_look(), "black");
    EXPECT_EQ(lamp_look(), "black");
    EXPECT_EQ(rt::audio().one_shots_started(), shots + 1);
    Timeline looks = watch(h, 0.03, [] { return ball_look() + "/" + lamp_look(); });
    hit->on_collision(collision_with("ball"));
    EXPECT_EQ(rt::audio().one_shots_started(), shots + 2);
    Timeline later = watch(h, 0.2, [] { return ball_look() + "/" + lamp_look(); });
    // The second watch counts from 0 again, so its times are moved by the 30 ms already watched. A
    // look equal to the last one recorded is dropped, or the join would add a false change at 30
    // ms.
    for (auto& [ms, look] : later)
        if (look != looks.back().second) looks.emplace_back(ms + 30, look);
    // The first hit's ends decide: the ball is back at 50 ms and the lamp at 100 ms. The second
    // hit's own ends, at 80 and 130 ms, find both already restored and change nothing.
    EXPECT_EQ(looks, (Timeline{{0, "black/black"}, {50, "ball_look/black"}, {100, "ball_look/start"}}));
    // The ball's own copy, equal to its look at creation; the shared materials stay as they were.
    EXPECT_NE(renderer->shared_material(), rt::load_material("ball_look"));
    EXPECT_EQ(renderer->shared_material()->emission, (rt::Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(rt::load_material("black")->name, "black");
    EXPECT_EQ(rt::load_material("ball_look")->emission, (rt::Color{0.1f, 0.2f, 0.3f, 1}));
}

TEST_F(HitEffects, AStrikeRunsTheBlackFlashAsASequenceOfTheStriker) {
    ASSERT_TRUE(start(std::string(kAudioManager) + "," + kBall + "," + kStrikeBall));
    h.frames(1);
    auto* hit = test::object_named("pinball")->get<Hit_LiteUpAndFadeDown>();
    auto* striker = test::object_named("audio")->get<MM_AudioManager>();
    const uint32_t shots = rt::audio().one_shots_started();
    // The sequence is made by the ball's component but run by another object's behaviour, and its
    // timing must be the same as after a collision.
    striker->start_sequence(hit->adjust_emission());
    EXPECT_EQ(watch(h, 0.2, [] { return ball_look() + "/" + lamp_look(); }),
              (Timeline{{0, "black/black"}, {50, "ball_look/black"}, {100, "ball_look/start"}}));
    EXPECT_EQ(rt::audio().one_shots_started(), shots) << "the strike plays its own sound";
}

// Each pair starts its second flash 50 ms into a 100 ms first one. The later colour shows at once,
// yet the first flash's end brings the lamp's start colour back at 100 ms, not at 150.
TEST_F(HitEffects, OverlappingLightFlashesShowTheLaterColourUntilTheFirstEnds) {
    ASSERT_TRUE(start(kStrikeBall));
    h.frames(1);
    auto* lamp = test::object_named("lamp")->get<Light_Adjustments>();
    struct Case {
        // Member pointers, so that one loop can run each pair of flashes on the same lamp.
        rt::Sequence (Light_Adjustments::*first)();
        rt::Sequence (Light_Adjustments::*second)();
        const char* first_colour;
        const char* second_colour;
    } cases[] = {{&Light_Adjustments::light_flash_green, &Light_Adjustments::light_flash_white, "green", "white"},
                 {&Light_Adjustments::light_flash_white, &Light_Adjustments::light_flash_black, "white", "black"},
                 {&Light_Adjustments::light_flash_black, &Light_Adjustments::light_flash_green, "black", "green"}};
    // The cases share a lamp, so each must be over before the next begins: the second flash would
    // end at 150 ms, and a case watches for 350 ms in all.
    for (const Case& c : cases) {
        lamp->start_sequence((lamp->*c.first)());
        Timeline looks = watch(h, 0.05, lamp_look);
        lamp->start_sequence((lamp->*c.second)());
        for (auto& [ms, look] : watch(h, 0.3, lamp_look))
            if (look != looks.back().second) looks.emplace_back(ms + 50, look);
        // Ending on "start" also shows that the second flash did not take the first one's colour
        // for the one to restore.
        EXPECT_EQ(looks, (Timeline{{0, c.first_colour}, {50, c.second_colour}, {100, "start"}}));
    }
}

// --- Enable-driven looks ---

TEST_F(HitEffects, LiteupTextTurnsItsLabelWhiteAtEveryEnable) {
    // The behaviour's object begins inactive, so the label keeps its red until the test enables
    // it.
    ASSERT_TRUE(start(R"({"id": "label", "components": [{"type": "TextLabel", "color": [1, 0, 0, 1]}]},
        {"id": "lit", "active": false, "behaviours": [{"type": "Liteup_Text", "text_to_liteup": "label"}]})"));
    auto* label = test::object_named("label")->get<rt::TextLabel>();
    EXPECT_EQ(label->color, rt::Color::red());
    test::object_named("lit")->set_active(true);
    EXPECT_EQ(label->color, rt::Color::white());
    // Another colour is set by hand to make the second enable visible, and to show that disabling
    // leaves the label alone.
    label->color = rt::Color::grey();
    test::object_named("lit")->set_active(false);
    EXPECT_EQ(label->color, rt::Color::grey());
    test::object_named("lit")->set_active(true);
    EXPECT_EQ(label->color, rt::Color::white());
}

TEST_F(HitEffects, LiteupTextResetGreysTheThirteenLabelsAndSkipsUnsetOnes) {
    std::string objects, fields;
    for (int i = 1; i <= 13; ++i) {
        const std::string id = "label_" + std::to_string(i);
        // The trailing comma is wanted here, because the "reset" object always follows the labels.
        objects += R"({"id": ")" + id + R"(", "components": [{"type": "TextLabel"}]},)";
        // Label 7 is left out, so the reset meets an unset field between set ones and must carry
        // on to 8 and beyond. Each field begins with its comma because it follows "type".
        if (i != 7) fields += R"(, "text_to_reset_)" + std::to_string(i) + R"(": ")" + id + R"(")";
    }
    ASSERT_TRUE(start(objects + R"({"id": "reset", "active": false, "behaviours": [{"type": "Liteup_Text_Reset")" +
                      fields + "}]}"));
    test::object_named("reset")->set_active(true);
    const rt::Color grey{0.2f, 0.2f, 0.2f, 1};
    // The label without a field keeps the default white, which shows that the reset reaches labels
    // through its fields alone.
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(test::object_named("label_" + std::to_string(i))->get<rt::TextLabel>()->color,
                  i == 7 ? rt::Color::white() : grey)
            << i;
    EXPECT_EQ(test::object_named("reset")->get<Liteup_Text_Reset>()->grey_color, grey);
}

TEST_F(HitEffects, LiteMeOnStartShowsItsLookWhileEnabledAndTheDefaultAfter) {
    ASSERT_TRUE(start(R"({"id": "sign", "components": [{"type": "MeshRenderer", "materials": ["plain"]}]},
        {"id": "other", "components": [{"type": "MeshRenderer", "materials": ["plain"]}]},
        {"id": "lite", "active": false, "behaviours": [{"type": "LiteMe_OnStart", "object_to_liteup_mesh": "sign",
                                                        "material_to_switch_to": "lit", "default_material": "dark"}]})"));
    EXPECT_EQ(material_of("sign"), "plain");
    rt::SceneObject* lite = test::object_named("lite");
    // The object starts inactive, so four toggles run on, off, on, off. The second round shows
    // that the switch works again after the default was put on.
    const char* expected[] = {"lit", "dark", "lit", "dark"};
    for (const char* look : expected) {
        // No frame runs between toggle and check: the material must change within the call.
        lite->set_active(!lite->active_self());
        EXPECT_EQ(material_of("sign"), look);
    }
    // The sign's own copy: the shared look and the other sign are untouched.
    EXPECT_NE(test::object_named("sign")->get<rt::Renderer>()->shared_material(), rt::load_material("dark"));
    // Both signs begin with the same shared "plain", so a change made to that material itself
    // would show up here.
    EXPECT_EQ(material_of("other"), "plain");
    EXPECT_EQ(rt::load_material("plain")->name, "plain");
}

}  // namespace
