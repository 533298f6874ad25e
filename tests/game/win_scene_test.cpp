// The win scene: its countdown label, and how it leaves after 5 s through the loading scene.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/core/score_mgr.h"
#include "runtime/components/text_label.h"
#include "tests/game/flow_fixture.h"

namespace {

using flow_test::Rig;
using test::object_named;

// Slack for comparing times built up by adding frame lengths in double, where the sum may land a
// hair under or over a whole second.
constexpr double eps = 1e-6;
constexpr int win_scene = 8;

// Both behaviours sit on the label's own object. The timer finds its label through the id
// "countdown", while countdown_text() finds the object by its name "Countdown", so the two
// spellings must both stay.
const char* const win_scene_objects = R"({"objects": [{"id": "countdown", "name": "Countdown",
    "components": [{"type": "TextLabel", "text": ""}],
    "behaviours": [{"type": "Win_Scene_Timer", "timer_text": "countdown"}, {"type": "Win_Scene_Sequence"}]}]})";
// The same object without Win_Scene_Sequence. With nothing to leave the scene after 5 s, the label
// has time to run down to 0.
const char* const countdown_only = R"({"objects": [{"id": "countdown", "name": "Countdown",
    "components": [{"type": "TextLabel", "text": ""}],
    "behaviours": [{"type": "Win_Scene_Timer", "timer_text": "countdown"}]}]})";

// A missing object or label gives a marker text instead of a null dereference, so the comparison
// in the calling test fails with a readable value.
std::string countdown_text() {
    rt::SceneObject* o = object_named("Countdown");
    if (!o || !o->get<rt::TextLabel>()) return "<no countdown label>";
    return o->get<rt::TextLabel>()->text;
}

// The loading scene, the win scene, the countdown on its own (9) and plain scenes 2, 3 and 5.
void make_content(Rig& rig) {
    rig.content().scene_text(0, "loading", flow_test::loading_scene);
    rig.content().scene_text(win_scene, "win", win_scene_objects);
    rig.content().scene_text(9, "countdown", countdown_only);
    for (int i : {2, 3, 5}) rig.content().scene_text(i, "scene_" + std::to_string(i), flow_test::plain_scene("S"));
}

using WinScene = flow_test::RecordTest;

TEST_F(WinScene, CountdownShowsNineAtOnceThenStepsDownOncePerSecondToZero) {
    Rig rig;
    make_content(rig);
    ASSERT_TRUE(rig.start(9));  // the countdown alone, so nothing cuts it short

    // Every change of the label, with the game time it happened at.
    std::vector<std::pair<std::string, double>> changes;
    // Read before the first frame, while the label still has its scene text, so the step to "9" is
    // itself recorded as the first change.
    std::string last = countdown_text();
    // The last change is due 9 s after the first. Running 10.5 s leaves over a second more, in
    // which a step past "0" would show up as an eleventh change.
    for (int i = 0; i < static_cast<int>(10.5 * Rig::fps); ++i) {
        rig.frames(1);
        if (countdown_text() != last) {
            last = countdown_text();
            changes.emplace_back(last, rig.now());
        }
    }

    ASSERT_EQ(changes.size(), 10u);
    EXPECT_NEAR(changes[0].second, Rig::frame, eps) << "\"9\" shows in the scene's first frame";
    const double start = changes[0].second;
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        // Step 3, for example, must read "6" and come between 3 s and 3 s plus one frame after the
        // "9": a step may be late by the frame it falls in, but not early.
        EXPECT_EQ(changes[step].first, std::to_string(9 - step));
        EXPECT_GE(changes[step].second - start, step - eps);
        EXPECT_LE(changes[step].second - start, step + Rig::frame + eps);
    }
    EXPECT_EQ(countdown_text(), "0");
}

TEST_F(WinScene, LeavesAfterFiveSecondsThroughLoadingForWhateverLevelToLoadNamesThen) {
    for (int target : {2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << "level_to_load set to " << target << " while the win scene runs");
        // The fixture is set up once per test, not once per loop pass, so the state is put back by
        // hand before each Rig.
        flow_test::record_at_process_start.restore();
        Rig r;
        make_content(r);

        // The loading scene (0) goes on to whatever level_to_load names, so this brings up the win
        // scene. Changing it 2 s later shows that the value counts when the win scene is left, not
        // when it is entered.
        Score_Mgr::level_to_load = win_scene;
        ASSERT_TRUE(r.start(0));
        r.seconds(2);
        ASSERT_EQ(r.loaded_indices(), (std::vector<int>{0, win_scene}));
        Score_Mgr::level_to_load = target;

        // Visits count from 0, so load_time(0, 1) is the second load of the loading scene; the
        // first was the start.
        ASSERT_TRUE(r.run_until([&] { return r.load_time(0, 1).has_value(); }, 10 * 90));
        const double stay = *r.load_time(0, 1) - *r.load_time(win_scene);
        EXPECT_GE(stay, 5.0 - eps);
        EXPECT_LE(stay, 5.0 + 2 * Rig::frame + eps);
        r.frames(2);
        EXPECT_EQ(r.loaded_indices(), (std::vector<int>{0, win_scene, 0, target}));
        EXPECT_EQ(Score_Mgr::level_to_load, target) << "the win scene does not choose where to go";
    }
}

TEST_F(WinScene, WhenLevelToLoadNamesTheWinSceneItStartsOver) {
    // A win scene with nothing that names the following scene (the game's own leads home).
    Rig rig;
    make_content(rig);
    Score_Mgr::level_to_load = win_scene;
    ASSERT_TRUE(rig.start(0));
    // Nothing changes level_to_load here, so each pass through the loading scene leads back to the
    // win scene.
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(testing::Message() << "visit " << visit);
        ASSERT_TRUE(rig.run_until([&] { return rig.load_time(win_scene, visit).has_value(); }, 6 * 90));
        rig.frames(1);
        EXPECT_EQ(countdown_text(), "9");
        if (visit > 0) {
            // Measured from one win scene load to the next, so it includes the pass through the
            // loading scene. That is why it allows three frames where the test above allows two.
            const double stay = *rig.load_time(win_scene, visit) - *rig.load_time(win_scene, visit - 1);
            EXPECT_GE(stay, 5.0 - eps);
            EXPECT_LE(stay, 5.0 + 3 * Rig::frame + eps);
        }
    }
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{0, win_scene, 0, win_scene, 0, win_scene}));
    EXPECT_EQ(Score_Mgr::level_to_load, win_scene);
}

}  // namespace
