// Scene loading and transitions: the launch, the loading scene, the two welcome timers, the
// transition to the tutorial, the song-scene loader and the frame rate set at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/core/transition_out.h"
#include "runtime/base/log.h"
#include "runtime/components/video_player.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "tests/game/flow_fixture.h"

namespace {

using flow_test::json;
using flow_test::Rig;
using test::object_named;

// Slack for rounding in sums of frame lengths. It is far below one frame, so it cannot hide a
// timer that fires a frame early.
constexpr double eps = 1e-6;

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Writes down, when a song scene is created, which of the song menu's loading indicators are
// still shown: "01111111" means loading_1 is hidden and loading_2 to loading_8 are shown.
class FlowTest_IndicatorProbe : public rt::Behaviour {
public:
    // Filled from the "song" value in the scene's JSON through the registration below, and used as
    // the key under which the result is stored.
    int32_t song = 0;

    // The map is static so that results outlive the probes and the scenes holding them. It also
    // outlives a test, which is why the SongsLoad fixture clears it in its setup.
    static std::map<int, std::string>& seen() {
        static std::map<int, std::string> s;
        return s;
    }
    // Sampling at creation catches the indicators as they are when the song scene arrives, before
    // later frames can hide more of them. A missing indicator counts as hidden.
    void on_create() override {
        std::string shown;
        for (int i = 1; i <= 8; ++i) {
            rt::SceneObject* indicator = object_named("loading_" + std::to_string(i));
            shown += indicator && indicator->active_self() ? '1' : '0';
        }
        seen()[song] = shown;
    }
};

// Constructed before main runs, so the type name is known by the time a test's scene JSON asks for
// it.
const rt::Registration<FlowTest_IndicatorProbe> probe_registration(
    "FlowTest_IndicatorProbe", [](auto& t) { t.field("song", &FlowTest_IndicatorProbe::song); });

// Keeps expected load errors off the test output.
class QuietLog {
public:
    // Logging to stderr is off for the lifetime of the object, including when a failed ASSERT
    // returns early from the test. The destructor turns it on whatever it was before, so these
    // objects should not be nested.
    QuietLog() { rt::set_log_to_stderr(false); }
    ~QuietLog() { rt::set_log_to_stderr(true); }
    // Copying is forbidden because the copy's destructor would turn the log back on while the
    // first object is still in use.
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

// --- Launch and the loading scene ---

using SceneFlow = flow_test::RecordTest;

TEST_F(SceneFlow, FreshLaunchLandsInTheHomeSceneThroughTheLoadingScene) {
    Rig rig;
    ASSERT_TRUE(rig.start_real(0));
    rig.seconds(3);

    const std::vector<json> loads = rig.scene_loads();
    // At least two loads, not exactly two: three seconds are enough for the home scene to go on
    // and add further scenes. The checks below therefore look at the first two entries and at
    // membership only.
    ASSERT_GE(loads.size(), 2u);
    EXPECT_EQ(loads[0]["index"], 0);
    EXPECT_EQ(loads[0]["name"], "loading");
    EXPECT_EQ(loads[1]["index"], 2);
    EXPECT_EQ(loads[1]["name"], "home");
    EXPECT_FALSE(contains(rig.loaded_indices(), 1)) << "the welcome scene is not part of the launch";
    const std::vector<int> now = rig.scenes_now();
    EXPECT_TRUE(contains(now, 2));
    EXPECT_FALSE(contains(now, 0)) << "the home scene replaces the loading scene";
}

TEST_F(SceneFlow, TheLoadingSceneBringsUpWhateverLevelToLoadNames) {
    for (int target : {1, 3, 5, 9}) {
        SCOPED_TRACE(testing::Message() << "level_to_load " << target);
        // Score_Mgr's values are static and survive the Rig of the previous pass, so the record is
        // put back by hand. The fixture does this kind of work once per test, not once per target.
        flow_test::record_at_process_start.restore();
        Rig rig;
        rig.content().scene_text(0, "loading", flow_test::loading_scene);
        for (int i : {1, 2, 3, 5, 9}) rig.content().scene_text(i, "scene_" + std::to_string(i), flow_test::plain_scene("S"));
        // This has to be set before the first frames run, since the loading scene takes its target
        // from it.
        Score_Mgr::level_to_load = target;
        ASSERT_TRUE(rig.start(0));
        rig.frames(2);
        // Two loads in this order show that the loading scene went straight to its target, with no
        // detour through another of the scenes provided.
        EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{0, target}));
        EXPECT_EQ(rig.scenes_now(), (std::vector<int>{target}));
        EXPECT_EQ(object_named("Loading"), nullptr) << "the loading scene is gone";
        EXPECT_EQ(Score_Mgr::level_to_load, target);
    }
}

TEST_F(SceneFlow, TheLoadingSceneWaitsWhenItsTargetNeverLoads) {
    const QuietLog quiet;
    struct Case {
        const char* what;
        int target;
    };
    // The two targets fail in different ways: index 6 is in the content but its text breaks off in
    // the middle of the JSON, while index 42 was never given to the content at all.
    for (const Case& c : {Case{"a scene file that is not JSON", 6}, Case{"a build index with no scene", 42}}) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.content().scene_text(0, "loading", flow_test::loading_scene);
        rig.content().scene_text(2, "home", flow_test::plain_scene("Home"));
        rig.content().scene_text(6, "broken", std::string("{\"objects\": [ {\"id\": "));
        // Starting in scene 2 and entering the loading scene by a normal load checks the wait in
        // the middle of a running game. It also explains the leading 2 in the expected list.
        ASSERT_TRUE(rig.start(2));
        rig.frames(1);
        Score_Mgr::level_to_load = c.target;
        rt::scenes().load(0);
        rig.seconds(3);
        // A load is listed only when its scene arrives, so the failed target leaves no entry.
        EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{2, 0}));
        EXPECT_EQ(rig.scenes_now(), (std::vector<int>{0}));
        EXPECT_NE(object_named("Loading"), nullptr);
        EXPECT_FALSE(rig.engine().quit_requested()) << "the game goes on waiting";
    }
}

// --- The welcome scene's two timers ---

class WelcomeTimers : public flow_test::RecordTest {
protected:
    // Scene 1 holds the given objects; scene 0 is the loading scene, scene 2 a plain home.
    void make_content(const std::string& welcome_objects) {
        // The objects are spliced into the JSON array as text, so callers join several of them
        // with commas. This must run before the rig starts, because the build table is read then.
        rig.content().scene_text(0, "loading", flow_test::loading_scene);
        rig.content().scene_text(1, "welcome", R"({"objects": [)" + welcome_objects + "]}");
        rig.content().scene_text(2, "home", flow_test::plain_scene("Home"));
        // Six seconds is longer than the 4.4 s after which the scene is left, so a stopped video
        // can be told from one that simply reached its end.
        rig.content().video("welcome", 6.0);
    }
    // GoogleTest builds a new fixture object for each test, so the engine, its clock and the list
    // of loads start afresh with it.
    Rig rig;
};

const std::string manager_object = R"({"id": "mgr", "name": "Manager", "behaviours": [{"type": "MGR_WelcomeScene"}]})";
const std::string screen_with_clip =
    R"({"id": "screen", "name": "Screen", "components": [{"type": "VideoPlayer", "clip": "welcome"}]})";
// Without a clip the player never becomes ready, which is how the tests make a stuck video.
const std::string screen_without_clip = R"({"id": "screen", "name": "Screen", "components": [{"type": "VideoPlayer"}]})";
const std::string welcome_object =
    R"({"id": "welcome", "name": "Welcome", "behaviours": [{"type": "WelcomeScene", "_videoplayer": "screen"}]})";
const std::string both_timers_object = R"({"id": "welcome", "name": "Welcome", "behaviours": [
    {"type": "WelcomeScene", "_videoplayer": "screen"}, {"type": "MGR_WelcomeScene"}]})";

TEST_F(WelcomeTimers, ManagerAsksForTheWelcomeSceneAndLeavesThroughLoadingAfter27Seconds) {
    make_content(manager_object);
    // 7 is merely different from 1, so that the value found after the start must have been written
    // by the manager.
    Score_Mgr::level_to_load = 7;
    ASSERT_TRUE(rig.start(1));
    EXPECT_EQ(Score_Mgr::level_to_load, 1) << "set as soon as the manager is enabled";

    // The two waits straddle the limit: 26.9 s is just short of 27, and 27.2 s is past it with
    // room for the loading scene's few frames.
    rig.seconds(26.9);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1}));
    rig.seconds(0.3);
    // The manager set level_to_load to the welcome scene itself, so the loading scene brings scene
    // 1 back rather than moving on to home.
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1, 0, 1}));
    ASSERT_TRUE(rig.load_time(0));
    EXPECT_GE(*rig.load_time(0), 27.0 - eps);
    // Timers are served on frames, so the load may come up to one frame after the 27 s but not
    // before them.
    EXPECT_LE(*rig.load_time(0), 27.0 + Rig::frame + eps);
}

TEST_F(WelcomeTimers, ManagerStartsItsWaitAfreshOnEveryEnable) {
    make_content(manager_object);
    ASSERT_TRUE(rig.start(1));
    rig.seconds(20);
    rt::SceneObject* manager = object_named("Manager");
    ASSERT_NE(manager, nullptr);
    manager->set_active(false);
    // Another marker value: it must stay at 5 while the manager is off and turn to 1 again when it
    // is enabled.
    Score_Mgr::level_to_load = 5;
    rig.seconds(10);  // past the 27 s of the first wait, which ended with the deactivation
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1}));

    manager->set_active(true);
    EXPECT_EQ(Score_Mgr::level_to_load, 1);
    // A wait that had been resumed would have 7 s left after the first 20 and would fire well
    // within these 26.9 s. Still being in scene 1 shows that the wait began again from zero.
    rig.seconds(26.9);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1}));
    rig.seconds(0.3);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1, 0, 1}));
}

TEST_F(WelcomeTimers, VideoPlaysOncePreparedThenStopsAfter4Point4SecondsAndTheGameGoesHome) {
    make_content(screen_with_clip + "," + welcome_object);
    Score_Mgr::level_to_load = 9;
    ASSERT_TRUE(rig.start(1));
    rt::SceneObject* screen = object_named("Screen");
    ASSERT_NE(screen, nullptr);
    // Without this the player would be destroyed with the welcome scene, and the last is_playing
    // check would read a dead object.
    rt::world().keep_across_loads(*screen);  // so the player can still be asked after the scene has gone
    auto* video = screen->get<rt::VideoPlayer>();
    ASSERT_NE(video, nullptr);

    rig.frames(1);
    EXPECT_FALSE(video->is_playing()) << "the video is asked to prepare first; it is not ready in its first frame";
    // The limit of run_until counts frames, so the video must be ready within five of them. The
    // stay is then measured from this moment, which keeps the preparation time out of the 4.4 s.
    ASSERT_TRUE(rig.run_until([&] { return video->is_playing(); }, 5));
    const double play_started = rig.now();

    // Ten seconds' worth of frames at 90 a second, a ceiling that only matters if the scene is
    // never left.
    ASSERT_TRUE(rig.run_until([&] { return rig.load_time(0).has_value(); }, 10 * 90));
    const double left = *rig.load_time(0);
    EXPECT_GE(left - play_started, 4.4 - eps);
    EXPECT_LE(left - play_started, 4.4 + Rig::frame + eps);
    EXPECT_FALSE(video->is_playing()) << "the 6 s clip is stopped when the scene is left";
    // The target is written when the scene is left, replacing the 9 set at the top.
    EXPECT_EQ(Score_Mgr::level_to_load, 2);
    rig.frames(2);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1, 0, 2}));
}

TEST_F(WelcomeTimers, AVideoThatIsNeverPreparedKeepsTheSceneWaiting) {
    make_content(screen_without_clip + "," + welcome_object);
    Score_Mgr::level_to_load = 9;
    ASSERT_TRUE(rig.start(1));
    // 40 s is far past both the 4.4 s stay and the length of any clip used here, so the 4.4 s must
    // be counted from the start of playback and not from the start of the scene.
    rig.seconds(40);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1}));
    // The untouched 9 shows that this timer, unlike the manager, does not write level_to_load when
    // it is enabled.
    EXPECT_EQ(Score_Mgr::level_to_load, 9);
}

TEST_F(WelcomeTimers, WithBothTimersTheVideoEndsTheSceneFirstAndTheManagerNeverFires) {
    // The game's own welcome scene holds both behaviours.
    Score_Mgr::level_to_load = 1;
    ASSERT_TRUE(rig.start_real(0));
    // Long enough for the manager's 27 s to have run out if leaving the scene had not ended its
    // wait.
    rig.seconds(40);
    const std::vector<int> loads = rig.loaded_indices();
    ASSERT_GE(loads.size(), 4u);
    // Only the first four loads are compared, because the real home scene keeps adding scenes
    // after it arrives.
    EXPECT_EQ(std::vector<int>(loads.begin(), loads.begin() + 4), (std::vector<int>{0, 1, 0, 2}));
    EXPECT_EQ(std::count(loads.begin(), loads.end(), 1), 1) << "the manager's 27 s never came";
    // The second argument picks the occurrence, counted from zero: load_time(0, 1) is the second
    // time the loading scene came up, the one that ended the welcome scene.
    ASSERT_TRUE(rig.load_time(1) && rig.load_time(0, 1));
    const double stay = *rig.load_time(0, 1) - *rig.load_time(1);
    // The stay includes the time the video took to prepare, so it is a little over 4.4 s. The
    // upper bound allows 0.1 s for that.
    EXPECT_GT(stay, 4.4);
    EXPECT_LT(stay, 4.5);
    EXPECT_EQ(Score_Mgr::level_to_load, 2);
}

TEST_F(WelcomeTimers, WithBothTimersAStuckVideoLetsTheManagerEndTheScene) {
    make_content(screen_without_clip + "," + both_timers_object);
    ASSERT_TRUE(rig.start(1));
    // The manager fires at about 27 s and reloads the welcome scene, where its wait starts again.
    // At 37 s the second wait has some 17 s left, so exactly one round trip is expected.
    rig.seconds(37);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(Score_Mgr::level_to_load, 1);
}

// --- Transition to the tutorial ---

class TransitionOut : public flow_test::RecordTest {
protected:
    void SetUp() override {
        // The base setup comes first because it prepares the shared record that the rig then
        // starts from.
        flow_test::RecordTest::SetUp();
        rig.content().scene_text(0, "loading", flow_test::loading_scene);
        rig.content().scene_text(2, "menu", R"({"objects": [
            {"id": "cover", "name": "Cover", "active": false},
            {"id": "transition", "name": "Transition",
             "behaviours": [{"type": "Transition_Out", "canvas": "cover"}]}]})");
        rig.content().scene_text(3, "tutorial", flow_test::plain_scene("Tutorial"));
        rig.content().scene_text(11, "song", flow_test::plain_scene("Song"));
        ASSERT_TRUE(rig.start(2));
        // A second scene is added so that the test can tell a load that replaces everything from
        // one that only replaces the menu.
        rt::scenes().load(11, rt::LoadMode::background_add);
        rig.frames(2);
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests may use both
        // pointers below without checking them.
        ASSERT_EQ(rig.scenes_now(), (std::vector<int>{2, 11}));
        transition = rt::find_first<Transition_Out>();
        ASSERT_NE(transition, nullptr);
        cover = object_named("Cover");
        ASSERT_NE(cover, nullptr);
        ASSERT_FALSE(cover->active_self());
    }
    Rig rig;
    // Both pointers lead into scene 2 and are dead once the tutorial has replaced it. Use them
    // only before that load.
    Transition_Out* transition = nullptr;
    rt::SceneObject* cover = nullptr;
};

TEST_F(TransitionOut, ShowsTheCoverForATenthOfASecondThenTheTutorialReplacesEverything) {
    // Unlike the plain pointer, the reference can be asked whether its object still exists, both
    // in the loop and after the scene has gone.
    const rt::Ref<rt::SceneObject> cover_ref(cover);
    const double asked = rig.now();
    transition->start_transition_sequence();
    EXPECT_TRUE(cover->active_in_hierarchy()) << "the cover shows at once";

    int frames_with_cover = 0;
    // A tenth of a second is about 9 frames at 90 a second. The cap of 30 ends the loop if the
    // tutorial never comes, and the ASSERT after it reports that.
    while (!rig.load_time(3) && frames_with_cover < 30) {
        rig.frames(1);
        // The load can land within the frame just run. The cover is gone by then, so the checks
        // below must be skipped for that frame.
        if (rig.load_time(3)) break;
        ++frames_with_cover;
        EXPECT_TRUE(cover_ref && cover_ref->active_in_hierarchy()) << "frame " << frames_with_cover;
        EXPECT_EQ(rig.scenes_now(), (std::vector<int>{2, 11}));
    }
    ASSERT_TRUE(rig.load_time(3)) << "the tutorial never came";
    EXPECT_GE(*rig.load_time(3) - asked, 0.1 - eps);
    EXPECT_LE(*rig.load_time(3) - asked, 0.1 + Rig::frame + eps);
    EXPECT_EQ(rig.scenes_now(), (std::vector<int>{3}));
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{2, 11, 3})) << "loaded directly, not through the loading scene";
    EXPECT_FALSE(cover_ref) << "the cover went with the old scene";
}

TEST_F(TransitionOut, CanBeTriggeredByItsNameFromTheScene) {
    const rt::TypeInfo* type = rt::TypeRegistry::instance().find("Transition_Out");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->operation("start_transition_sequence"), nullptr);
    // The call goes through the operation's registered name, as scene data would make it, so
    // renaming or unregistering the method breaks this. With a delay of zero it runs in the next
    // frame.
    transition->schedule(0.0f, "start_transition_sequence");
    rig.frames(1);
    EXPECT_TRUE(cover->active_in_hierarchy());
    // Twice the 0.1 s the cover is shown, enough for the tutorial to arrive as well.
    rig.seconds(0.2);
    EXPECT_EQ(rig.scenes_now(), (std::vector<int>{3}));
}

// --- The song-scene loader ---

class SongsLoad : public flow_test::RecordTest {
protected:
    void SetUp() override {
        flow_test::RecordTest::SetUp();
        // Results of an earlier test would otherwise stand in for scenes that never arrive in this
        // one.
        FlowTest_IndicatorProbe::seen().clear();
        json objects = json::array();
        json loader = {{"type", "Songs_Load"}};
        for (int i = 1; i <= 8; ++i) {
            const std::string id = "loading_" + std::to_string(i);
            objects.push_back({{"id", id}});
            // Object id and loader field share one name, so the field loading_3 refers to the
            // object loading_3.
            loader[id] = id;
        }
        objects.push_back({{"id", "songs_loader"}, {"behaviours", json::array({loader})}});
        rig.content().scene_text(0, "loading", flow_test::loading_scene);
        rig.content().scene(2, "menu", json{{"objects", objects}});
        rig.content().scene_text(3, "elsewhere", flow_test::plain_scene("Elsewhere"));
        // Eight song scenes for eight indicators: scene k belongs to indicator k - 10, so scene 11
        // goes with loading_1 and scene 18 with loading_8.
        for (int k = 11; k <= 18; ++k) {
            json probe = {{"type", "FlowTest_IndicatorProbe"}, {"song", k}};
            json song = {{"id", "song"}, {"name", "Song " + std::to_string(k)}, {"behaviours", json::array({probe})}};
            rig.content().scene(k, "song_" + std::to_string(k), json{{"objects", json::array({song})}});
        }
        ASSERT_TRUE(rig.start(2));
    }
    Rig rig;
};

TEST_F(SongsLoad, AddsTheSongScenesOneAtATimeHidingEachIndicatorBeforeTheNextLoad) {
    rig.seconds(1);
    // The exact list checks order and count at once: no song scene is missing, repeated or out of
    // turn.
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{2, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(rig.scenes_now(), (std::vector<int>{2, 11, 12, 13, 14, 15, 16, 17, 18})) << "added, nothing replaced";

    const std::vector<json> loads = rig.scene_loads();
    // The comparison starts at the third load, because the first entry is the menu itself and the
    // second has no song scene before it.
    for (size_t i = 2; i < loads.size(); ++i)
        EXPECT_GT(loads[i]["frame"].get<int>(), loads[i - 1]["frame"].get<int>())
            << "scene " << loads[i]["index"] << " arrived in the same frame as the one before it";

    // When song scene k arrives, the indicators of the scenes before it are already hidden.
    for (int k = 11; k <= 18; ++k) {
        // For k = 13 this gives two zeros and six ones, "00111111": loading_1 and loading_2 are
        // hidden, and loading_3 still shows while its own scene arrives.
        const std::string expected = std::string(static_cast<size_t>(k - 11), '0') + std::string(static_cast<size_t>(19 - k), '1');
        // A scene that never arrived has no entry. The map then yields an empty string, which
        // cannot equal the eight expected characters.
        EXPECT_EQ(FlowTest_IndicatorProbe::seen()[k], expected) << "indicators shown when scene " << k << " arrived";
    }
    for (int i = 1; i <= 8; ++i) {
        rt::SceneObject* indicator = object_named("loading_" + std::to_string(i));
        ASSERT_NE(indicator, nullptr);
        EXPECT_FALSE(indicator->active_self()) << "loading_" << i << " still shown";
    }
}

TEST_F(SongsLoad, LeavingTheSceneEarlyStopsTheRemainingSongLoads) {
    // Leaving as soon as the second song scene is in leaves six loads outstanding, so a loader
    // that kept running would show up in the list.
    ASSERT_TRUE(rig.run_until([&] { return rig.load_time(12).has_value(); }, 90));
    Score_Mgr::level_to_load = 3;
    rt::scenes().load(0);
    rig.seconds(3);

    // The load asked for in the very frame the scene was left may still arrive; none after it.
    const std::vector<int> loads = rig.loaded_indices();
    // The loop starts at 14 because the load of 13 may already be under way when the scene is
    // left.
    for (int k = 14; k <= 18; ++k) EXPECT_FALSE(contains(loads, k)) << "song scene " << k << " was loaded";
    // Even if scene 13 still arrived, it must not remain beside the tutorial's index, since the
    // load of scene 3 replaces everything.
    EXPECT_EQ(rig.scenes_now(), (std::vector<int>{3}));
}

TEST_F(SongsLoad, ASongSceneThatNeverLoadsHoldsUpTheOnesAfterIt) {
    const QuietLog quiet;
    // The build table is read already; the file goes bad while the game runs.
    test::write_file(rig.content().dir() / "scenes" / "song_13.json", "{\"objects\": [");
    // Two seconds, twice the time the undamaged run gets for all eight, so scenes 14 to 18 are
    // missing because of the failed load and not for lack of time.
    rig.seconds(2);
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{2, 11, 12}));
    // The pointers are used unchecked here because the menu scene, which holds all eight
    // indicators, is not left in this test.
    const std::string shown = [] {
        std::string s;
        for (int i = 1; i <= 8; ++i) s += object_named("loading_" + std::to_string(i))->active_self() ? '1' : '0';
        return s;
    }();
    EXPECT_EQ(shown, "00111111") << "only the indicators of the scenes that arrived are hidden";
}

// --- Frame rate at start ---

TEST_F(SceneFlow, StartInformationSetsTheTargetFrameRateTo60WhenItsSceneStarts) {
    Rig rig;
    rig.content().scene_text(2, "home", R"({"objects": [{"id": "info", "behaviours": [{"type": "Start_Information"}]}]})");
    ASSERT_TRUE(rig.start(2));
    // Loading the scene does not yet start its behaviours. The rate must change in the first frame
    // that runs, so this check has to come before it.
    EXPECT_NE(rig.engine().clock().target_frame_rate(), 60);
    rig.frames(1);
    EXPECT_EQ(rig.engine().clock().target_frame_rate(), 60);

    // A headless run keeps its own fixed frame length all the same.
    const double before = rig.now();
    rig.frames(90);
    // 90 frames still make one second. If the new target governed the frame length, they would
    // make 1.5 s.
    EXPECT_NEAR(rig.now() - before, 1.0, eps);
}

}  // namespace
