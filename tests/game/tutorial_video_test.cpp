// The tutorial video: preparing with the screen black, playing with its log lines, leaving for
// home through the loading scene at its end or when the home button stops it, the screen's
// dark start, the timeline restart, and the shipped tutorial's picture on its screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/ui/play_home.h"
#include "game/ui/play_timeline_enabled.h"
#include "game/ui/tutorial_video_player.h"
#include "runtime/base/log.h"
#include "runtime/components/timeline_player.h"
#include "runtime/components/video_player.h"
#include "runtime/draw/draw_list.h"
#include "runtime/draw/headless_context.h"
#include "runtime/draw/renderer.h"
#include "runtime/render/renderer.h"
#include "runtime/time/clock.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using flow_test::Rig;

// Compares whole lines, so "Done Preparing Video" is not counted as "Preparing Video".
int count_lines(const rt::LogCapture& log, const std::string& text) {
    return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(),
                                          [&](const rt::LogCapture::Line& l) { return l.text == text; }));
}

// Scene 3: the screen (frame with its material, the picture with the player and its sound), a
// home button and a timeline; scene 0 the loading scene, scene 2 a plain home.
class TutorialVideo : public flow_test::RecordTest {
protected:
    // Writes all content first, then loads scene 3 without running a frame, which lets a test
    // still change things before the video sequence begins.
    bool start(double clip_seconds = 1.0) {
        rig.content().video("tutorial", clip_seconds);
        // The grey emission is neither black nor white, so both colours the tests look for must
        // have been set by the running scene.
        rig.content().material("video_screen", {{"color", {0, 0, 0, 1}}, {"emission", {0.3, 0.3, 0.3, 1}}});
        rig.content().scene_text(0, "loading", flow_test::loading_scene);
        rig.content().scene_text(2, "home", flow_test::plain_scene("Home"));
        // The picture has an image and an audio source but no video player; the sequence has to
        // add that itself.
        rig.content().scene_text(3, "tutorial", R"({"objects": [
            {"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}},
            {"id": "frame", "name": "Frame", "transform": {"position": [0, 1.7, 2.05], "scale": [1.7, 1, 0.05]},
             "components": [{"type": "MeshRenderer", "shape": "box", "materials": ["video_screen"]}],
             "behaviours": [{"type": "Video_Player_MaterialBlackEmisison"}]},
            {"id": "picture", "name": "Picture", "transform": {"position": [0, 1.7, 2], "scale": [1.6, 0.9, 1]},
             "components": [{"type": "RawImage"}, {"type": "AudioSource"}],
             "behaviours": [{"type": "TutorialVideoPlayer", "image": "picture", "videoToPlay": "tutorial"}]},
            {"id": "home", "name": "Home", "components": [{"type": "InteractiveItem"}],
             "behaviours": [{"type": "PlayHome", "m_InteractiveItem": "home", "_video_player_object": "picture"}]},
            {"id": "timeline", "name": "Timeline", "components": [{"type": "TimelinePlayer", "duration": 5}],
             "behaviours": [{"type": "Play_Timeline_Enabled", "_timeline": "timeline"}]}
        ]})");
        // A value no test expects, so that finding 2 later proves the code under test wrote it.
        Score_Mgr::level_to_load = 7;
        return rig.start(3);
    }
    TutorialVideoPlayer& tutorial() { return *test::object_named("Picture")->get<TutorialVideoPlayer>(); }
    rt::RawImage& image() { return *test::object_named("Picture")->get<rt::RawImage>(); }
    // Returns a pointer because the player does not exist until the first frame has run.
    rt::VideoPlayer* player() { return test::object_named("Picture")->get<rt::VideoPlayer>(); }

    Rig rig;
};

TEST_F(TutorialVideo, TheScreenIsBlackWhilePreparingThenShowsTheVideoUntintedAndTheSoundPlays) {
    // Capturing begins before the scene loads so that no line of the sequence is missed.
    rt::LogCapture log;
    ASSERT_TRUE(start());
    rig.frames(1);  // the first frame starts it
    EXPECT_TRUE(image().color == rt::Color::black()) << "tinted black on start";
    EXPECT_TRUE(rt::time().run_in_background());
    ASSERT_NE(player(), nullptr) << "the sequence adds the player to its own object";
    EXPECT_FALSE(player()->draws_on_object) << "its picture shows on the image only";
    EXPECT_EQ(count_lines(log, "Preparing Video"), 1);
    EXPECT_EQ(count_lines(log, "Done Preparing Video"), 0);

    // With this clip, preparation takes a single frame: the second frame finds it done and starts
    // playing.
    rig.frames(1);
    EXPECT_EQ(count_lines(log, "Preparing Video"), 1) << "one per frame of preparation";
    EXPECT_EQ(count_lines(log, "Done Preparing Video"), 1);
    EXPECT_EQ(count_lines(log, "Playing Video"), 1);
    // A white tint leaves the texture's colours as they are; black would have hidden the picture.
    EXPECT_TRUE(image().color == rt::Color::white());
    EXPECT_EQ(image().texture, player()->texture_name());
    EXPECT_TRUE(player()->is_playing());
    auto* sound = test::object_named("Picture")->get<rt::AudioSource>();
    EXPECT_TRUE(sound->is_playing()) << "the video's sound through the object's audio source";
    EXPECT_FALSE(sound->play_on_create);
}

TEST_F(TutorialVideo, TheVideoPlaysOutThenTheGameGoesHomeThroughTheLoadingScene) {
    rt::LogCapture log;
    ASSERT_TRUE(start(1.0));
    // One frame to prepare and one to start, so the time taken next is the moment playback began.
    rig.frames(2);
    const double playing_from = rig.now();
    // The limit is in frames and leaves room beyond the one-second clip.
    ASSERT_TRUE(rig.run_until([&] { return count_lines(log, "Done Playing Video") == 1; }, 200));
    EXPECT_NEAR(rig.now() - playing_from, 1.0, 2 * Rig::frame);
    EXPECT_EQ(Score_Mgr::level_to_load, 2);
    rig.frames(5);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{3, 0, 2})) << "scene 0 first, not scene 2 directly";
    // The counts are taken again after the scene changes, to show that the sequence ran once and
    // was not started over.
    EXPECT_EQ(count_lines(log, "Done Preparing Video"), 1);
    EXPECT_EQ(count_lines(log, "Playing Video"), 1);
    EXPECT_EQ(count_lines(log, "Done Playing Video"), 1);
}

TEST_F(TutorialVideo, StoppingTheVideoLeadsToTheSameEnd) {
    rt::LogCapture log;
    // A 5 s clip cannot end by itself within this test, so the ending must come from the stop.
    ASSERT_TRUE(start(5.0));
    rig.seconds(1);
    ASSERT_TRUE(player()->is_playing());
    tutorial()._StopVideoPlayer();
    EXPECT_FALSE(player()->is_playing());
    // The sequence is still waiting on the player and needs a frame to notice that it has stopped.
    rig.frames(1);
    EXPECT_EQ(count_lines(log, "Done Playing Video"), 1);
    EXPECT_EQ(Score_Mgr::level_to_load, 2);
    rig.frames(5);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{3, 0, 2}));
}

TEST_F(TutorialVideo, TheHomeButtonStopsAPlayingVideoAndLeavesEarly) {
    ASSERT_TRUE(start(5.0));
    rig.seconds(1);
    // Kept for the check right after the button's call, while scene 3 is still loaded; it must not
    // be used once the frames below have changed the scene.
    rt::VideoPlayer* video = player();
    ASSERT_TRUE(video->is_playing());
    test::object_named("Home")->get<PlayHome>()->Play_Home();
    EXPECT_FALSE(video->is_playing()) << "stopped before the scene changes";
    EXPECT_EQ(Score_Mgr::level_to_load, 2);
    rig.frames(5);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{3, 0, 2}));
    // The time should be 1 s plus five frames.
    EXPECT_LT(rig.now(), 2) << "well before the 5 s clip's end";
}

TEST_F(TutorialVideo, AClipThatNeverPreparesKeepsTheScreenBlackAndTheSceneWaiting) {
    // The missing clip logs an error on purpose, so it is kept off the console until the frames
    // have run; the capture still receives it.
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    ASSERT_TRUE(start());
    // The file is there while the scene loads and goes before the first frame, so it is the
    // preparation that fails.
    std::filesystem::remove(rig.content().dir() / "video" / "tutorial.mp4");  // gone after the load
    rig.seconds(2);
    rt::set_log_to_stderr(true);
    EXPECT_TRUE(image().color == rt::Color::black());
    EXPECT_EQ(count_lines(log, "Done Preparing Video"), 0);
    // Two seconds at 90 frames a second make 180 lines: the sequence keeps waiting and never gives
    // up.
    EXPECT_EQ(count_lines(log, "Preparing Video"), 180) << "one line every frame";
    EXPECT_EQ(log.count(rt::LogLevel::error), 1) << "the reason, once";
    EXPECT_EQ(rig.scenes_now(), (std::vector<int>{3}));
}

TEST_F(TutorialVideo, TheScreenGlowsBlackForThreeSecondsThenWhite) {
    // The clip must outlast the roughly 6 s of this test, or the scene would be left and the
    // frame's renderer with it.
    ASSERT_TRUE(start(10.0));
    rig.frames(1);
    rt::Renderer* frame = test::object_named("Frame")->get<rt::Renderer>();
    // Reads the material through the renderer on each call, so it follows the renderer if its
    // material is replaced.
    const auto emission = [&] { return frame->materials[0]->emission; };
    EXPECT_TRUE(emission() == rt::Color::black());
    // Loading by name gives the shared material; writing the glow into that one would change
    // everything else that uses it.
    EXPECT_NE(rt::load_material("video_screen").get(), frame->materials[0].get()) << "its own copy";
    // With the first frame this comes to about 2.96 s, just under the three seconds; the next 0.1
    // s crosses them.
    rig.seconds(2.95);
    EXPECT_TRUE(emission() == rt::Color::black());
    rig.seconds(0.1);
    EXPECT_TRUE(emission() == rt::Color::white());
    rig.seconds(3);
    EXPECT_TRUE(emission() == rt::Color::white()) << "not dimmed again";
}

TEST_F(TutorialVideo, ReEnablingTheTimelinesObjectRestartsItAtZero) {
    ASSERT_TRUE(start(10.0));
    auto* timeline = test::object_named("Timeline")->get<rt::TimelinePlayer>();
    EXPECT_TRUE(timeline->is_playing());
    rig.seconds(2);
    // Two seconds into a duration of five, so the timeline is still running when its object is
    // switched off.
    EXPECT_NEAR(timeline->time(), 2, 0.05);
    test::object_named("Timeline")->set_active(false);
    // No frame runs between the two calls or before the checks, so the restart has to happen
    // within the activation itself.
    test::object_named("Timeline")->set_active(true);
    EXPECT_NEAR(timeline->time(), 0, 1e-9);
    EXPECT_TRUE(timeline->is_playing());
}

// The shipped tutorial scene, drawn headless half-way through its video: the screen shows the
// picture the clip has at that time.
TEST(ShippedTutorial, MidVideoTheScreenShowsTheVideosPicture) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(3));
    // The context comes before the renderer because the renderer needs it to draw, and this order
    // also destroys the renderer first.
    rt::HeadlessContext context(640, 360);
    ASSERT_TRUE(context.ok()) << context.error();
    rt::SceneRenderer renderer;
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    rt::SceneObject* screen = test::object_named("Video Picture");
    ASSERT_NE(screen, nullptr);
    // The player is added by the running sequence, so the condition tests for it before asking
    // whether it plays.
    ASSERT_TRUE(rig.run_until([&] { return screen->get<rt::VideoPlayer>() && screen->get<rt::VideoPlayer>()->is_playing(); }, 10));
    rt::VideoPlayer* video = screen->get<rt::VideoPlayer>();
    rig.seconds(20);
    ASSERT_TRUE(video->is_playing());
    renderer.draw(rig.engine().world(), 640, 360);
    std::vector<uint8_t> drawn;
    renderer.read_pixels(640, 360, drawn);

    // The picture the player shows (bottom row first), at a few points of the screen.
    uint64_t serial = 0;
    const uint8_t* picture = video->picture(serial);
    ASSERT_NE(picture, nullptr);
    const int vw = video->clip->width, vh = video->clip->height;
    const rt::draw::DrawList& list = renderer.draw_list();
    int compared = 0, matched = 0;
    // Five columns by three rows give 15 points, all well inside the screen so that its edges do
    // not enter the comparison.
    for (float u : {0.2f, 0.35f, 0.5f, 0.65f, 0.8f}) {
        for (float v : {0.3f, 0.5f, 0.7f}) {
            // The screen's point at (u, v) from its bottom left, in the world and in the view.
            const rt::Vec3 s = screen->world_scale();
            // The object's position is the screen's centre: u = 0.5 adds nothing, and u = 0.2 goes
            // 0.3 of the width to the left. Only x and y are offset, which holds for a screen that
            // is not rotated.
            const rt::Vec3 point = screen->world_position() + rt::Vec3{(u - 0.5f) * s.x, (v - 0.5f) * s.y, 0};
            float x = 0, y = 0;
            ASSERT_TRUE(list.project(point, x, y));
            const auto px = static_cast<size_t>(x), py = static_cast<size_t>(y);
            // Four bytes per pixel in rows of 640, matching the size passed to the draw and the
            // read.
            const uint8_t* d = drawn.data() + (py * 640 + px) * 4;
            const auto tx = static_cast<size_t>(u * static_cast<float>(vw));
            // Both v and the picture's rows count from the bottom, so no flip is needed: v = 0.5
            // in a picture 100 rows high is row 50.
            const auto ty = static_cast<size_t>(v * static_cast<float>(vh));
            const uint8_t* p = picture + (ty * static_cast<size_t>(vw) + tx) * 4;
            ++compared;
            // Adds up the differences of the three colour channels and ignores the fourth byte.
            // Differences of 25, 20 and 10 make 55 and match; 20 in each makes 60 and does not.
            if (std::abs(d[0] - p[0]) + std::abs(d[1] - p[1]) + std::abs(d[2] - p[2]) < 60) ++matched;
        }
    }
    // Two misses are allowed, so 13 of the 15 must match: at a sharp edge in the picture, a shift
    // of one pixel can change the colour completely.
    EXPECT_GE(matched, compared - 2) << "the screen shows the decoded picture at " << compared << " points";
}

}  // namespace
