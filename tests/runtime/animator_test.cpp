// The animator: named states of keyframed transform animations, played on layers from a
// normalised time, evaluated once a frame in game time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "runtime/anim/animator.h"
#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "tests/support/test_engine.h"

namespace {

// Harness frames advance game time by this much, so 45 frames are half a second and 90 a whole
// one. Every frame count in these tests is worked out from that.
constexpr float frame = 1.0f / 90;

// "rise": y from 0 to 1 over 1 s, then down to 0.5 at 2 s; "spin": a quarter turn about y
// over 1 s, looping; "grow": scale only, 1 to 3 over 2 s, looping.
constexpr const char* band_anim = R"({"states": [
    {"name": "rise", "duration": 2, "keys": [
        {"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 1, 0]}, {"time": 2, "position": [0, 0.5, 0]}]},
    {"name": "spin", "duration": 1, "loop": true, "keys": [
        {"time": 0, "euler": [0, 0, 0]}, {"time": 1, "euler": [0, 90, 0]}]},
    {"name": "grow", "duration": 2, "loop": true, "keys": [{"time": 0, "scale": 1}, {"time": 2, "scale": 3}]}
]})";

// The two pointers refer to objects inside the harness's scene and stay null until start()
// succeeds, so each test asserts start() before touching them. The framework builds a new fixture
// for each test, so play counts and poses start afresh.
class AnimatorTest : public ::testing::Test {
protected:
    // Writes the animation file before the scene is loaded, because the scene refers to it by the
    // name "band". The argument is pasted in as raw JSON after the "animations" field, so it must
    // be empty or begin with a comma. The figure's position of 5, 5, 5 and scale of 2 match no
    // key, which lets a test tell an untouched channel from an animated one.
    bool start(const std::string& animator_fields = "") {
        test::write_file(h.content().dir() / "anim" / "band.json", band_anim);
        h.content().scene_text(0, "anim", R"({"objects": [
            {"id": "figure", "transform": {"position": [5, 5, 5], "scale": 2},
             "components": [{"type": "Animator", "animations": "band")" + animator_fields + R"(}]}]})");
        if (!h.start(0)) return false;
        figure = test::object_named("figure");
        animator = figure->get<rt::Animator>();
        return animator != nullptr;
    }
    float y() const { return figure->local_position().y; }
    test::EngineHarness h;
    rt::SceneObject* figure = nullptr;
    rt::Animator* animator = nullptr;
};

// Walks "rise" through both of its segments and past its end.
TEST_F(AnimatorTest, AStatePlaysItsKeysLinearlyAndHoldsItsLastPoseWhenItDoesNotLoop) {
    ASSERT_TRUE(start());
    h.frames(3);
    EXPECT_EQ(figure->local_position(), (rt::Vec3{5, 5, 5}));  // nothing plays until asked
    // No frame runs between this call and the next check, so play() itself must write the starting
    // pose.
    animator->play("rise");
    EXPECT_EQ(figure->local_position(), (rt::Vec3{0, 0, 0}));  // its first frame at once
    EXPECT_EQ(animator->current_state(), "rise");
    h.frames(45);
    EXPECT_NEAR(y(), 0.5f, 1e-4f);
    h.frames(45);
    EXPECT_NEAR(y(), 1.0f, 1e-4f);
    // 135 frames are 1.5 s, halfway down from 1 to 0.5, hence 0.75. The normalised time is also
    // 0.75, but as 1.5 s out of 2 s.
    h.frames(45);
    EXPECT_NEAR(y(), 0.75f, 1e-4f);
    EXPECT_NEAR(animator->normalized_time(), 0.75f, 1e-4f);
    // The total is now 4.5 s, well past the 2 s duration. The time is clamped to exactly 1 and the
    // last key's height of 0.5 stays.
    h.frames(90 * 3);
    EXPECT_NEAR(y(), 0.5f, 1e-4f);
    EXPECT_EQ(animator->normalized_time(), 1.0f);
    // Channels the state does not carry are left alone.
    EXPECT_EQ(figure->local_scale(), (rt::Vec3{2, 2, 2}));
    EXPECT_EQ(figure->local_rotation(), rt::Quat{});
}

TEST_F(AnimatorTest, TheNormalisedTimeSetsWhereTheStateStarts) {
    struct Case {
        const char* state;
        float from;
        float y_now, y_after_half_second;  // NaN: the channel is not the one to look at
    };
    // The start is a fraction of the 2 s duration, not seconds. From 0.25 the state begins at 0.5
    // s, where y is 0.5, and half a second later it reaches the peak of 1. From 0.75 it begins at
    // 1.5 s with y at 0.75 and ends at 0.5.
    const Case cases[] = {
        {"rise", 0.0f, 0.0f, 0.5f},
        {"rise", 0.25f, 0.5f, 1.0f},
        {"rise", 0.75f, 0.75f, 0.5f},
        {"rise", 1.0f, 0.5f, 0.5f},
        {"rise", 7.0f, 0.5f, 0.5f},   // past the end of a state that does not loop: its end
        {"rise", -1.0f, 0.0f, 0.5f},  // before its start: its start
    };
    ASSERT_TRUE(start());
    // One animator serves all the cases, so each play() must also override whatever the previous
    // case left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " from " << c.from);
        animator->play(c.state, 0, c.from);
        EXPECT_NEAR(y(), c.y_now, 1e-4f);
        h.frames(45);
        EXPECT_NEAR(y(), c.y_after_half_second, 1e-4f);
    }
    // A looping state counts its passes: 1.25 is a quarter into the second pass.
    animator->play("grow", 0, 1.25f);
    // A quarter of the way from 1 to 3 is 1.5. The normalised time keeps the whole passes, so it
    // reads 1.25 and not 0.25.
    EXPECT_NEAR(figure->local_scale().x, 1.5f, 1e-4f);
    EXPECT_NEAR(animator->normalized_time(), 1.25f, 1e-4f);
}

TEST_F(AnimatorTest, ALoopingStateWrapsAndPlayAgainRestartsFromTheGivenTime) {
    ASSERT_TRUE(start());
    animator->play("grow");
    h.frames(90 * 2 + 45);  // 2.5 s: a quarter into the second pass
    EXPECT_NEAR(figure->local_scale().x, 1.5f, 1e-3f);
    EXPECT_NEAR(animator->normalized_time(), 1.25f, 1e-3f);
    // The same state is already playing on this layer. The call must still rewind it, write the
    // first key at once and count as a second play.
    animator->play("grow", 0, 0.0f);
    EXPECT_EQ(figure->local_scale(), (rt::Vec3{1, 1, 1}));
    EXPECT_EQ(animator->play_count(), 2u);
    h.frames(90);
    EXPECT_NEAR(figure->local_scale().y, 2.0f, 1e-3f);
}

// Layer 0 moves the position and layer 1 the rotation, so both show until layer 1 is given a state
// that shares the position channel.
TEST_F(AnimatorTest, HigherLayersAddTheirChannelsAndOverrideSharedOnes) {
    ASSERT_TRUE(start());
    animator->play("rise", 0);
    animator->play("spin", 1, 0.5f);
    h.frames(90);
    EXPECT_NEAR(y(), 1.0f, 1e-4f);  // layer 0 still moves it
    // Layer 1 a pass and a half in: 45 degrees about y.
    const rt::Quat expected = rt::from_euler_degrees({0, 45, 0});
    EXPECT_NEAR(figure->local_rotation().y, expected.y, 1e-3f);
    EXPECT_NEAR(figure->local_rotation().w, expected.w, 1e-3f);
    // Starting at 1.0 holds the end pose, y 0.5. Layer 0 is only just past its peak after 91
    // frames, at about 0.994, so a reading of 0.5 can only come from layer 1.
    animator->play("rise", 1, 1.0f);  // layer 1 now animates the position too, and wins
    h.frames(1);
    EXPECT_NEAR(y(), 0.5f, 1e-4f);
}

// Three bad calls give two warnings, because the repeated "drums" is reported only once.
TEST_F(AnimatorTest, AnUnknownStateOrLayerWarnsOnceAndChangesNothing) {
    ASSERT_TRUE(start());
    animator->play("rise", 0, 0.5f);
    // Keeps the expected warnings out of the test output while the capture still records them. The
    // setting is global, so it is switched back on below.
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    animator->play("drums");
    animator->play("drums");
    // Layers count from 0, so layer_count is the first index out of range, the 4 in the expected
    // message.
    animator->play("rise", rt::Animator::layer_count);
    rt::set_log_to_stderr(true);
    EXPECT_EQ(log.count(rt::LogLevel::warning), 2);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "no state 'drums' in animation 'band'"));
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "no layer '4'"));
    EXPECT_EQ(animator->current_state(), "rise");
    EXPECT_EQ(animator->play_count(), 1u);
    h.frames(45);
    EXPECT_NEAR(y(), 0.75f, 1e-4f);  // the state that played goes on: 1.5 s in
}

// The default state starts during loading, with no play() call, so the first 45 frames already
// bring y to 0.5.
TEST_F(AnimatorTest, TheDefaultStatePlaysFromTheFirstActivationAndStopHoldsThePose) {
    ASSERT_TRUE(start(R"(, "default_state": "rise")"));
    EXPECT_EQ(animator->current_state(), "rise");
    h.frames(45);
    EXPECT_NEAR(y(), 0.5f, 1e-4f);
    // Stopping clears the state name but leaves the transform where the last evaluation put it.
    // Had "rise" gone on, y would be 1 after the next 45 frames.
    animator->stop();
    EXPECT_EQ(animator->current_state(), "");
    h.frames(45);
    EXPECT_NEAR(y(), 0.5f, 1e-4f);
}

TEST_F(AnimatorTest, AnAnimatorOnAnInactiveObjectIsNotEvaluated) {
    ASSERT_TRUE(start());
    animator->play("rise");
    // play() has already written the first pose, so y stays at 0 for as long as the animator is
    // not evaluated.
    figure->set_active(false);
    h.frames(45);
    EXPECT_EQ(y(), 0.0f);
    figure->set_active(true);  // its time ran on meanwhile
    // One evaluation catches up with all 46 frames, about 0.511. Had the time stood still while
    // inactive, y would be only about 0.011.
    h.frames(1);
    EXPECT_NEAR(y(), 46 * frame, 1e-4f);
}

// Calls the parser directly, without an engine or a scene.
TEST(AnimationFile, BadAnimationsAreRefusedWithWhatToFix) {
    struct Case {
        const char* document;
        const char* message;
    };
    // Each document is well-formed JSON that breaks a rule of the animation format. The message is
    // only a fragment of the expected error, so the rest of the wording may change freely.
    const Case cases[] = {
        {R"({})", "needs \"states\""},
        {R"({"states": [{"duration": 1, "keys": [{"time": 0}]}]})", "needs a \"name\""},
        {R"({"states": [{"name": "a", "keys": [{"time": 0}]}]})", "state \"a\": needs \"duration\""},
        {R"({"states": [{"name": "a", "duration": 0, "keys": [{"time": 0}]}]})", "more than 0"},
        {R"({"states": [{"name": "a", "duration": 1, "keys": []}]})", "at least one key"},
        {R"({"states": [{"name": "a", "duration": 1, "keys": [{"time": 2}]}]})", "key 0: \"time\" must lie within"},
        {R"({"states": [{"name": "a", "duration": 1, "keys": [{"time": 0.5}, {"time": 0.2}]}]})", "time order"},
        {R"({"states": [{"name": "a", "duration": 1, "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1}]}]})",
         "key 1: gives other channels"},
        {R"({"states": [{"name": "a", "duration": 1, "keys": [{"time": 0, "position": [0, 0]}]}]})", "position:"},
        {R"({"states": [{"name": "a", "duration": 1, "keys": [{"time": 0, "euler": [0, 0, 0], "rotation": [0, 0, 0, 1]}]}]})",
         "not both"},
        {R"({"states": [{"name": "a", "duration": 1, "keys": [{"time": 0}]}, {"name": "a", "duration": 1, "keys": [{"time": 0}]}]})",
         "two states are called \"a\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        std::string error;
        // A refusal is a null result with the reason left in error.
        EXPECT_EQ(rt::parse_animation_set(nlohmann::json::parse(c.document), "band.json", error), nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // rfind with position 0 matches only at the very start, so this checks that the message
        // begins with the file name.
        EXPECT_EQ(error.rfind("band.json: ", 0), 0u) << error;
    }
}

// No file is written for "nowhere", so the failure has to surface as a refused scene load.
TEST(AnimationFile, ASceneNamingAMissingAnimationIsRefused) {
    test::EngineHarness h;
    h.content().scene_text(0, "anim", R"({"objects": [{"id": "figure",
        "components": [{"type": "Animator", "animations": "nowhere"}]}]})");
    rt::set_log_to_stderr(false);
    EXPECT_FALSE(h.start(0));
    rt::set_log_to_stderr(true);
}

}  // namespace
