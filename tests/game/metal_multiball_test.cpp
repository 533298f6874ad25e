// The metal multiball: the five letters M, E, T, A, L, what completes it, and its reset with
// its own two balls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/stage/multiball_metal.h"
#include "game/stage/multiball_metal_reset.h"
#include "game/stage/multiball_metal_target.h"
#include "runtime/physics/physics.h"
#include "tests/game/table_fixture.h"
#include "tests/support/expect_math.h"

namespace {

using table_test::json;

// Each entry gives a target's id (letter_m), its flag on the multiball (multiball_m) and its key
// in the reset (m), so the table and the test loops stay in step.
const char* const letters[] = {"m", "e", "t", "a", "l"};

// The metal multiball with its two objects and balls, five letter targets, a target without a
// letter, and a reset behaviour (disabled until a test enables it).
json metal_table(bool reset_with_references = true) {
    json objects = json::array();
    objects.push_back({{"id", "metal"},
                       {"behaviours",
                        {{{"type", "Multiball_Metal"},
                          {"not_active", "closed"},
                          {"active", "open"},
                          {"mball_1", "metal_ball_1"},
                          {"mball_2", "metal_ball_2"}}}}});
    objects.push_back({{"id", "closed"}});
    objects.push_back({{"id", "open"}});
    objects.push_back(table_test::body("metal_ball_1", "multi_ball", {-1, 2, 4}));
    objects.push_back(table_test::body("metal_ball_2", "multi_ball", {1, 2, 4}));
    // The letters stand 1 apart from x = -4 (m) to x = 0 (l). Their boxes are 0.4 wide, so
    // neighbours leave a gap and a hit reaches one target.
    float x = -4;
    for (const char* letter : letters) {
        const std::string id = std::string("letter_") + letter;
        objects.push_back({{"id", id},
                           {"transform", {{"position", {x, 3, 5}}}},
                           {"components", {{{"type", "BoxCollider"}, {"size", {0.4, 0.4, 0.1}}}}},
                           {"behaviours",
                            {{{"type", "MultiBall_Metal_Target"},
                              {"unlit", id + "_unlit"},
                              {"lit", id + "_lit"},
                              {std::string("multiball_") + letter, true},
                              {"_multiball_metal", "metal"}}}}});
        objects.push_back({{"id", id + "_unlit"}, {"parent", id}});
        objects.push_back({{"id", id + "_lit"}, {"parent", id}});
        x += 1;
    }
    // No multiball_ key is set here, unlike on the letters, so a hit can light this target but has
    // no letter to report.
    objects.push_back({{"id", "blank"},
                       {"components", {{{"type", "BoxCollider"}}}},
                       {"behaviours", {{{"type", "MultiBall_Metal_Target"}, {"unlit", "blank_unlit"}, {"lit", "blank_lit"}, {"_multiball_metal", "metal"}}}}});
    objects.push_back({{"id", "blank_unlit"}, {"parent", "blank"}});
    objects.push_back({{"id", "blank_lit"}, {"parent", "blank"}});
    json reset = {{"type", "MultiBall_Metal_Reset"}};
    // Without the references the behaviour still exists and can be enabled, which is the case the
    // last test needs.
    if (reset_with_references) {
        reset["_multiball_metal"] = "metal";
        for (const char* letter : letters) reset[letter] = std::string("letter_") + letter;
        reset["multiball_1"] = "blank";
    }
    // Starting inactive keeps the reset from running at load; a test triggers it with
    // set_active(true).
    objects.push_back({{"id", "reset"}, {"active", false}, {"behaviours", {reset}}});
    objects.push_back(table_test::body("ball", "ball", {0, 1, 0}));
    objects.push_back(table_test::body("crate", "", {0, 5, 0}));
    return objects;
}

class MetalMultiball : public table_test::TableTest {
protected:
    static Multiball_Metal& metal() { return part<Multiball_Metal>("metal"); }
    // Needs both halves of the switch, open shown and closed hidden. A false result therefore
    // doesn't prove that both are back in their starting state.
    static bool complete() { return active("open") && !active("closed"); }
};

TEST_F(MetalMultiball, TheFifthDifferentLetterInAnyOrderCompletesIt) {
    ASSERT_TRUE(start(metal_table()));
    EXPECT_TRUE(active("closed"));
    EXPECT_FALSE(active("open"));
    // Five hits on e count as one letter; l, a and m then make four, and t is the fifth different
    // one. A plain hit counter would already complete here.
    for (int i = 0; i < 5; ++i) hit("letter_e");
    EXPECT_FALSE(complete()) << "one letter five times is one letter";
    for (const char* letter : {"l", "a", "m"}) hit(std::string("letter_") + letter);
    EXPECT_FALSE(complete());
    hit("letter_t");
    EXPECT_TRUE(complete());
    EXPECT_TRUE(metal().multiball_m && metal().multiball_e && metal().multiball_t && metal().multiball_a && metal().multiball_l);
    hit("letter_t");
    EXPECT_TRUE(complete());
    EXPECT_EQ(features(), (std::vector<std::string>{"metal metal"})) << "one line for the completion, not for later hits";
}

TEST_F(MetalMultiball, ALetterRingsOnceStaysLitAndKeepsTheDrumsGoing) {
    ASSERT_TRUE(start(metal_table()));
    // Starting from zero makes the time checked below the result of this test's hits alone.
    audio().drums_track_time = 0;
    hit("letter_m");
    EXPECT_TRUE(active("letter_m_lit"));
    EXPECT_FALSE(active("letter_m_unlit"));
    EXPECT_EQ(plays("bell_2"), 1u);
    hit("letter_m");
    hit("letter_m", "crate");
    EXPECT_EQ(plays("bell_2"), 1u) << "no bell on a second hit";
    EXPECT_FLOAT_EQ(audio().drums_track_time, 4.0f) << "drums time on every ball's hit, not the crate's";
    hit("blank");
    EXPECT_TRUE(active("blank_lit")) << "a target without a letter lights itself";
    // multiball_m is already true from the hit on letter_m, so this holds just when the blank
    // target has left multiball_e unset.
    EXPECT_FALSE(metal().multiball_m && metal().multiball_e) << "and no letter";
}

TEST_F(MetalMultiball, EnablingTheResetPutsLettersTargetsAndBothBallsBack) {
    ASSERT_TRUE(start(metal_table()));
    for (const char* letter : letters) hit(std::string("letter_") + letter);
    hit("blank");
    ASSERT_TRUE(complete());
    // Both balls are moved off their places and given speed, so the checks below can't pass on
    // values left from the start.
    for (const char* ball : {"metal_ball_1", "metal_ball_2"}) {
        part<rt::RigidBody>(ball).set_velocity({0, 0, -3});
        obj(ball).set_world_position({0, 0.5f, -1});
    }
    // One ball is also hidden, to show that the reset brings back a ball that is out of play as
    // well as one still moving.
    obj("metal_ball_2").set_active(false);

    // The checks follow without running a frame, so the whole reset has to happen inside the
    // enable itself.
    obj("reset").set_active(true);
    EXPECT_FALSE(complete());
    EXPECT_FALSE(metal().multiball_m || metal().multiball_e || metal().multiball_t || metal().multiball_a || metal().multiball_l);
    for (const char* letter : letters) {
        EXPECT_TRUE(active(std::string("letter_") + letter + "_unlit")) << letter;
        EXPECT_FALSE(active(std::string("letter_") + letter + "_lit")) << letter;
    }
    EXPECT_TRUE(active("blank_unlit"));
    EXPECT_TRUE(active("metal_ball_2"));
    // These are the places metal_table gave the balls, not points the reset is told about in its
    // own entry.
    test::expect_near(obj("metal_ball_1").world_position(), (rt::Vec3{-1, 2, 4}), 1e-5f);
    test::expect_near(obj("metal_ball_2").world_position(), (rt::Vec3{1, 2, 4}), 1e-5f);
    test::expect_near(part<rt::RigidBody>("metal_ball_1").velocity(), (rt::Vec3{0, 0, 0}), 1e-6f);
    // The ball must come back as a dynamic body; left kinematic, it would no longer respond to
    // forces or gravity.
    EXPECT_FALSE(part<rt::RigidBody>("metal_ball_1").is_kinematic());

    hit("letter_m");
    // Six targets rang before the reset, five letters and the blank one, so the seventh bell shows
    // that letter_m was unlit and could ring anew.
    EXPECT_EQ(plays("bell_2"), 7u) << "a reset target rings again";
    // Disabling must come first, because setting an active object active again would bring no new
    // enable. Letter m from the hit above and e from the next one are both set when the second
    // reset runs.
    obj("reset").set_active(false);
    hit("letter_e");
    obj("reset").set_active(true);
    EXPECT_FALSE(metal().multiball_m || metal().multiball_e) << "each enable resets again";
}

TEST_F(MetalMultiball, AResetWithNoReferencesDoesNothing) {
    ASSERT_TRUE(start(metal_table(false)));
    hit("letter_m");
    obj("reset").set_active(true);
    // The letter and its light survive the enable, so missing references neither stop the test
    // with a crash nor cause a partial reset.
    EXPECT_TRUE(metal().multiball_m);
    EXPECT_TRUE(active("letter_m_lit"));
}

}  // namespace
