// The spoken tips: the rotation of the four tips, the skill-shot call-out after a showing, hiding
// at once, overlapping showings, and the touchpad tip's label.
#include <gtest/gtest.h>

#include <string>

#include "game/stage/skill_shot.h"
#include "game/ui/tip_controller_touchpad.h"
#include "game/ui/tips.h"
#include "runtime/audio/audio_source.h"
#include "runtime/components/text_label.h"
#include "runtime/time/clock.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

// Entry i is the voice of tip i + 1. The strings serve both as object ids and as the audio
// manager's field names, so they must match those fields.
const char* const kVoices[] = {"voice_tip_hitthepinball", "voice_tip_liteupbeforetimerunsout",
                               "voice_tip_dontletpinballbehindyou", "voice_tip_liteuptowin"};
const char* const kTips[] = {"tip1", "tip2", "tip3", "tip4"};

class TipsTest : public flow_test::RecordTest {
protected:
    // The tips, their voices, a skill shot, and a title that starts out active.
    static std::string voice(const std::string& id) {
        // The object ends in a comma, so another object must follow it in the array.
        return R"({"id": ")" + id + R"(", "components": [{"type": "AudioSource", "clip": "click"}]},)";
    }
    // Returns with the first tip already showing, so the times in the tests count from about the
    // start of that showing.
    bool start() {
        // Every voice plays this one clip, which must exist before the scene that names it is
        // loaded.
        test::write_file(h.content().dir() / "audio" / "click.json", R"({"length": 0.2})");
        std::string objects, fields;
        for (const char* v : kVoices) {
            objects += voice(v);
            fields += R"(")" + std::string(v) + R"(": ")" + v + R"(", )";
        }
        objects += voice("voice_skill");
        // The title is left active here so that finding it inactive later proves the tips hid it.
        // The touchpad starts inactive, which leaves its first activation to its own test.
        h.content().scene_text(0, "stage", R"({"objects": [)" + objects + R"(
            {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager", )" + fields +
                                                   R"("voice_hittheskillshot": "voice_skill"}]},
            {"id": "mission", "behaviours": [{"type": "SkillShot"}]},
            {"id": "sphere", "active": false}, {"id": "title"},
            {"id": "tip1"}, {"id": "tip2"}, {"id": "tip3"}, {"id": "tip4"},
            {"id": "tips", "tag": "tips", "behaviours": [{"type": "Tips", "blackout_sphere": "sphere",
                "tip_title": "title", "tip1": "tip1", "tip2": "tip2", "tip3": "tip3", "tip4": "tip4", "_audiomanager": "audio",
                "_skillshot": "mission"}]},
            {"id": "touchpad", "active": false, "components": [{"type": "TextLabel", "text": "press here"}],
             "behaviours": [{"type": "Tip_Controller_Touchpad"}]}]})");
        if (!h.start(0)) return false;
        h.frames(1);  // on start: the first showing
        return true;
    }
    void run_for(double s) {
        // Steps whole frames until the game time is reached, so it can overshoot by up to a frame;
        // the tests keep their checks about 0.1 s away from the moment a showing ends.
        const double until = rt::time().game_time() + s;
        while (rt::time().game_time() < until) h.frames(1);
    }
    static bool active(const char* id) { return test::object_named(id)->active_self(); }
    static uint32_t plays(const char* id) { return test::object_named(id)->get<rt::AudioSource>()->play_count(); }
    static Tips& tips() { return *test::object_named("tips")->get<Tips>(); }
    // Exactly the tips of `shown` (a string of tip numbers) are active.
    static void expect_tips(const std::string& shown) {
        // For example "12" demands tips 1 and 2 active and 3 and 4 inactive, and an empty string
        // demands that all four are inactive.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(active(kTips[i]), shown.find(char('1' + i)) != std::string::npos) << kTips[i];
    }

    test::EngineHarness h;
};

TEST_F(TipsTest, FourTipsInTurnEachWithItsVoiceThenTheFirstAgain) {
    ASSERT_TRUE(start());
    const int expected_tip[] = {1, 2, 3, 4, 1};
    uint32_t voice_plays[4] = {};
    for (int showing = 0; showing < 5; ++showing) {
        SCOPED_TRACE(testing::Message() << "showing " << showing + 1);
        // The first showing already came from start(); asking again here would overlap it with a
        // second.
        if (showing > 0) tips().tips_show();
        const int tip = expected_tip[showing];
        expect_tips(std::to_string(tip));
        EXPECT_TRUE(active("sphere"));
        EXPECT_FALSE(active("title"));
        // The counter already names the next tip: 2 after tip 1, and back to 1 after tip 4.
        EXPECT_EQ(tips().tip_count, tip % 4 + 1);
        ++voice_plays[tip - 1];
        // Counts add up over the showings, so the first voice stands at 2 in the fifth. Checking
        // all four also catches a voice played for the wrong tip.
        for (int v = 0; v < 4; ++v) EXPECT_EQ(plays(kVoices[v]), voice_plays[v]) << kVoices[v];
        EXPECT_EQ(plays("voice_skill"), static_cast<uint32_t>(showing));

        // Stops just short of the 2.2 s end; the further 0.2 s below passes it.
        run_for(2.1);
        expect_tips(std::to_string(tip));
        EXPECT_EQ(plays("voice_skill"), static_cast<uint32_t>(showing));
        run_for(0.2);
        // Taken down after 2.2 s; the skill shot is not won, so its call-out plays.
        expect_tips("");
        EXPECT_FALSE(active("sphere"));
        EXPECT_FALSE(active("title"));
        EXPECT_EQ(plays("voice_skill"), static_cast<uint32_t>(showing + 1));
    }
}

TEST_F(TipsTest, AWonSkillShotSilencesItsCallOut) {
    ASSERT_TRUE(start());
    // Set while the tip is already up, so the flag has to be read when the showing ends, not when
    // it begins.
    test::object_named("mission")->get<SkillShot>()->didwin = true;
    run_for(2.3);
    expect_tips("");
    EXPECT_EQ(plays("voice_skill"), 0u);
}

TEST_F(TipsTest, HidingEndsAShowingAtOnceWithoutTheCallOutAndTheNextShowsTheFollowingTip) {
    ASSERT_TRUE(start());
    run_for(1.0);
    tips().tips_hide();
    expect_tips("");
    EXPECT_FALSE(active("sphere"));
    EXPECT_FALSE(active("title"));
    // This reaches 3 s after the start, past the 2.2 s at which the hidden showing would have
    // ended and played its call-out.
    run_for(2.0);
    EXPECT_EQ(plays("voice_skill"), 0u);

    tips().tips_show();
    // Hiding does not turn the rotation back: tip 1 counts as shown.
    expect_tips("2");
    EXPECT_EQ(plays(kVoices[1]), 1u);
    run_for(2.3);
    EXPECT_EQ(plays("voice_skill"), 1u);
}

TEST_F(TipsTest, ASecondShowingWithinTheFirstShowsTwoTipsThatEachEndOnTheirOwn) {
    ASSERT_TRUE(start());
    run_for(1.0);
    // The first showing runs from 0 to 2.2 s and this one from 1 to 3.2 s; starting it does not
    // cancel the first.
    tips().tips_show();
    expect_tips("12");
    run_for(1.3);  // the first has ended: its tip and the sphere go, the second's tip stays
    expect_tips("2");
    // Both showings share the one sphere, so whichever ends first takes it away from the other.
    EXPECT_FALSE(active("sphere"));
    EXPECT_EQ(plays("voice_skill"), 1u);
    run_for(1.0);
    expect_tips("");
    // Each showing that runs to its end plays its own call-out.
    EXPECT_EQ(plays("voice_skill"), 2u);
    EXPECT_FALSE(active("title"));
}

TEST_F(TipsTest, TheTouchpadTipLooksItsLabelUpOnlyOnce) {
    ASSERT_TRUE(start());
    rt::SceneObject& touchpad = *test::object_named("touchpad");
    auto& tip = *touchpad.get<Tip_Controller_Touchpad>();
    EXPECT_FALSE(tip.has_been_initialized);
    touchpad.set_active(true);
    EXPECT_TRUE(tip.has_been_initialized);
    EXPECT_EQ(tip.tiptext.get(), touchpad.get<rt::TextLabel>());
    EXPECT_EQ(tip.tiptext->text, "press here");  // never written

    // Clearing the reference makes a second lookup visible: if activation searched again, the
    // label would be back.
    tip.tiptext = nullptr;
    touchpad.set_active(false);
    touchpad.set_active(true);
    EXPECT_EQ(tip.tiptext.get(), nullptr);
}

}  // namespace
