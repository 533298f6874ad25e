// The livestream performance: the song that ends the scene, the microphone played back, the
// music loop that restarts the band's animations, and the real livestream scene run to its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "runtime/anim/animator.h"
#include "runtime/audio/audio.h"
#include "runtime/base/log.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/scene_manager.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

// The length of one frame at 90 frames a second, the rate that the frame counts in these tests
// assume.
constexpr double frame = 1.0 / 90;

// Comparing the whole list with {4} checks two things at once: that scene 4 is loaded and that no
// other scene is loaded beside it.
std::vector<int> scenes_now() {
    std::vector<int> out;
    for (const rt::LoadedScene& s : rt::scenes().loaded()) out.push_back(s.build_index);
    return out;
}

// The flow around a livestream: the loading scene, the livestream fixture (4), and scene 7.
class LivestreamSong : public flow_test::RecordTest {
protected:
    // The scenes sit at the build indices the game code uses: the loading scene at 0 and the scene
    // after the song at 7. Clips have to be added before this call, as the engine starts here.
    bool start(const std::string& livestream_objects) {
        h.content().scene_text(0, "loading", flow_test::loading_scene);
        h.content().scene_text(4, "livestream", "{\"objects\": [" + livestream_objects + "]}");
        h.content().scene_text(7, "after_livestream", flow_test::plain_scene("after"));
        return h.start(4);
    }
    test::EngineHarness h;
};

TEST_F(LivestreamSong, AThreeMinuteSongLeavesForScene7InTheFrameAfterItStops) {
    h.content().audio_clip("song", 180);
    ASSERT_TRUE(start(R"({"id": "song", "components": [{"type": "AudioSource", "clip": "song"}],
                          "behaviours": [{"type": "Livestream_Song", "_audiosource": "song"}]})"));
    // The pointer is good while scene 4 is loaded. Its last use comes before the frame that
    // replaces the scene.
    rt::AudioSource* song = test::object_named("song")->get<rt::AudioSource>();
    h.frames(1);
    ASSERT_TRUE(song->is_playing());  // started in the first frame
    EXPECT_EQ(song->play_count(), 1u);
    int frames = 1;
    // The limit of 18,000 frames, 200 seconds, turns a song that never stops into a failed check
    // instead of an endless loop.
    while (song->is_playing() && frames < 200 * 90) {
        h.frames(1);
        ++frames;
    }
    ASSERT_FALSE(song->is_playing());
    // It plays for its whole length: from the first frame, 180 s of mixing.
    EXPECT_EQ(frames, 180 * 90 + 1);
    // The source stops in the mix at the end of a frame, after the behaviours have run, so the
    // scene is still there and level_to_load is not yet 7. The next frame sees the silence and
    // leaves.
    EXPECT_EQ(scenes_now(), std::vector<int>{4});
    EXPECT_NE(Score_Mgr::level_to_load, 7);
    h.frames(1);
    EXPECT_EQ(Score_Mgr::level_to_load, 7);
    EXPECT_EQ(scenes_now(), std::vector<int>{0});  // the loading scene replaced the livestream
    h.frames(3);
    EXPECT_EQ(scenes_now(), std::vector<int>{7});
    // Scene 4 comes first because the harness starts there directly, without passing through the
    // loading scene.
    EXPECT_EQ(h.loaded_indices(), (std::vector<int>{4, 0, 7}));
}

TEST_F(LivestreamSong, ASongThatCannotPlayLeavesInTheFirstFrame) {
    struct Case {
        const char* what;
        const char* objects;
    };
    // Three ways for the source not to be playing once the first frame has tried to start it. Each
    // must count as a song that has ended, or the player would be stuck in a silent scene.
    const Case cases[] = {
        {"a source without clip", R"({"id": "song", "components": [{"type": "AudioSource"}],
              "behaviours": [{"type": "Livestream_Song", "_audiosource": "song"}]})"},
        {"no source set", R"({"id": "song", "behaviours": [{"type": "Livestream_Song"}]})"},
        {"a source on an inactive object", R"({"id": "off", "active": false, "components": [{"type": "AudioSource", "clip": "song"}]},
              {"id": "song", "behaviours": [{"type": "Livestream_Song", "_audiosource": "off"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left level_to_load at 7. Without putting the record back, the check for
        // 7 could pass although nothing had set it.
        flow_test::record_at_process_start.restore();
        // Each case needs a freshly started engine, so the fixture's own harness stays unused
        // here.
        test::EngineHarness run;
        // The clip exists in every case, so the third one fails to play because its object is
        // inactive and not because the clip is missing.
        run.content().audio_clip("song", 60);
        run.content().scene_text(0, "loading", flow_test::loading_scene);
        run.content().scene_text(4, "livestream", std::string("{\"objects\": [") + c.objects + "]}");
        run.content().scene_text(7, "after_livestream", flow_test::plain_scene("after"));
        ASSERT_TRUE(run.start(4));
        run.frames(1);
        EXPECT_EQ(Score_Mgr::level_to_load, 7);
        EXPECT_EQ(scenes_now(), std::vector<int>{0});
        run.frames(3);
        EXPECT_EQ(scenes_now(), std::vector<int>{7});
    }
}

TEST_F(LivestreamSong, OnlyTheSongEndsThePerformance) {
    // A looping song never stops by itself: the scene stays until it is left another way.
    h.content().audio_clip("song", 2);
    ASSERT_TRUE(start(R"({"id": "song", "components": [{"type": "AudioSource", "clip": "song", "loop": true}],
                          "behaviours": [{"type": "Livestream_Song", "_audiosource": "song"}]})"));
    // Ten seconds are five times the clip's length, enough for the loop to have wrapped
    // repeatedly.
    h.seconds(10);
    EXPECT_EQ(scenes_now(), std::vector<int>{4});
    // Stopping the source by hand has the same effect as a song running out: what counts is that
    // it no longer plays, whatever the reason.
    test::object_named("song")->get<rt::AudioSource>()->stop();
    h.frames(1);
    EXPECT_EQ(scenes_now(), std::vector<int>{0});
    EXPECT_EQ(Score_Mgr::level_to_load, 7);
}

// --- The microphone ---------------------------------------------------------------------------

TEST(MicrophoneInput, PlaysTheRecordingAtOnceOrGoesOnWithoutVocals) {
    test::EngineHarness h;
    h.content().audio_clip("song", 5);
    // The second source plays on its own from the start. It shows further down that the rest of
    // the scene goes on with or without a microphone.
    h.content().scene_text(0, "mic", R"({"objects": [
        {"id": "mic", "components": [{"type": "AudioSource", "loop": true, "volume": 0.8, "spatial_blend": 0}],
         "behaviours": [{"type": "MM_MicrophoneInput"}]},
        {"id": "song", "components": [{"type": "AudioSource", "clip": "song", "play_on_create": true}]}]})");
    // The warning is expected on a machine without a capture device, so it is kept out of the test
    // output while LogCapture still collects it. Output is switched back on after the frame.
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    ASSERT_TRUE(h.start(0));
    h.frames(1);
    rt::set_log_to_stderr(true);
    rt::AudioSource* voice = test::object_named("mic")->get<rt::AudioSource>();
    // This machine may or may not have a capture device; either way the scene goes on.
    if (rt::audio().is_recording()) {
        // An assertion and not an expectation, because the lines below read through the clip.
        ASSERT_TRUE(voice->clip);
        EXPECT_TRUE(voice->clip->recorded);
        // A recording buffer of 10 seconds at 44,100 samples a second. The source loops, so
        // playback goes round the buffer.
        EXPECT_EQ(voice->clip->length, 10);
        EXPECT_EQ(voice->clip->sample_rate, 44100);
        EXPECT_TRUE(voice->is_playing());
        EXPECT_EQ(voice->play_count(), 1u);  // at once, without waiting for samples
        EXPECT_EQ(log.count(rt::LogLevel::warning), 0);
    } else {
        EXPECT_FALSE(voice->clip);
        EXPECT_FALSE(voice->is_playing());
        // One warning that names the device, and no error: a missing microphone is a normal
        // condition.
        EXPECT_EQ(log.count(rt::LogLevel::warning), 1);
        EXPECT_TRUE(log.contains(rt::LogLevel::warning, "Built-in Microphone"));
    }
    EXPECT_EQ(log.count(rt::LogLevel::error), 0);
    EXPECT_TRUE(test::object_named("song")->get<rt::AudioSource>()->is_playing());
    // The recording lasts as long as its object.
    rt::destroy(*test::object_named("mic"));
    h.frames(2);
    EXPECT_FALSE(rt::audio().is_recording());
}

TEST(MicrophoneInput, WithoutAnAudioSourceItWarnsAndDoesNothing) {
    test::EngineHarness h;
    h.content().scene_text(0, "mic", R"({"objects": [{"id": "mic", "behaviours": [{"type": "MM_MicrophoneInput"}]}]})");
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    ASSERT_TRUE(h.start(0));
    h.frames(2);
    rt::set_log_to_stderr(true);
    // The text in the warning tells this case apart from a missing device, and no recording may be
    // started that nothing could play.
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "needs an AudioSource"));
    EXPECT_FALSE(rt::audio().is_recording());
}

// --- The music loop and the band --------------------------------------------------------------

// One state per musician, a second long, moving the figure up by its own amount.
constexpr const char* band_anim = R"({"states": [
    {"name": "drums", "duration": 1, "loop": true, "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 1, 0]}]},
    {"name": "guitar", "duration": 1, "loop": true, "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 2, 0]}]},
    {"name": "bass", "duration": 1, "loop": true, "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [0, 3, 0]}]},
    {"name": "idle", "duration": 1, "loop": true, "keys": [{"time": 0, "position": [0, 5, 0]}, {"time": 1, "position": [0, 6, 0]}]}
]})";

class MusicLoop : public ::testing::Test {
protected:
    // A 1-second loop of music and three musicians; `loop_fields` are the behaviour's fields.
    bool start(const std::string& loop_fields, const std::string& music_fields = "") {
        // One second is 90 frames, the same length as the animation states, which keeps the frame
        // counts in the tests simple.
        h.content().audio_clip("riff", 1);
        test::write_file(h.content().dir() / "anim" / "band.json", band_anim);
        // All three musicians share one animation set and begin in "idle", whose height runs from
        // 5 to 6. A height of 0 therefore shows that a musician has just begun its own state, and
        // an untouched one can be told by "idle" and a play count of 1.
        const std::string musician = R"({"type": "Animator", "animations": "band", "default_state": "idle"})";
        // Both field strings are spliced in behind an existing field, so a non-empty one must
        // begin with a comma.
        h.content().scene_text(0, "loop", R"({"objects": [
            {"id": "drummer", "components": [)" + musician + R"(]},
            {"id": "guitarist", "components": [)" + musician + R"(]},
            {"id": "bassist", "components": [)" + musician + R"(]},
            {"id": "music", "components": [{"type": "AudioSource", "clip": "riff")" + music_fields + R"(}],
             "behaviours": [{"type": "Audio_Loop_PlayAnim")" + loop_fields + "}]}]}");
        if (!h.start(0)) return false;
        // Kept for the whole test, which is fine because these tests stay in one scene. A missing
        // source makes start() fail, so the tests can use the pointer without checking it.
        music = test::object_named("music")->get<rt::AudioSource>();
        return music != nullptr;
    }
    rt::Animator& animator(const char* id) { return *test::object_named(id)->get<rt::Animator>(); }
    test::EngineHarness h;
    rt::AudioSource* music = nullptr;
};

// Begins with a comma because start() appends it straight after the behaviour's type.
constexpr const char* all_three = R"(, "m_audiosource": "music", "_animator_drums": "drummer",
    "_animator_guitar": "guitarist", "_animator_bass": "bassist")";

TEST_F(MusicLoop, TheFirstFrameStartsTheMusicAndEveryAnimationTogether) {
    ASSERT_TRUE(start(all_three));
    h.frames(1);
    EXPECT_TRUE(music->is_playing());
    EXPECT_EQ(music->play_count(), 1u);
    const std::pair<const char*, const char*> band[] = {{"drummer", "drums"}, {"guitarist", "guitar"}, {"bassist", "bass"}};
    for (const auto& [id, state] : band) {
        SCOPED_TRACE(id);
        EXPECT_EQ(animator(id).current_state(), state);
        // A state started in this frame has not advanced yet, so time and height are exactly 0 and
        // need no tolerance.
        EXPECT_EQ(animator(id).normalized_time(), 0.0f);
        EXPECT_EQ(test::object_named(id)->local_position().y, 0.0f);  // their first frame
    }
    // 45 frames are half a second. The bass state climbs 3 units in a second, which puts the
    // bassist at 1.5.
    h.frames(45);
    EXPECT_NEAR(test::object_named("bassist")->local_position().y, 1.5f, 1e-4f);
    EXPECT_EQ(music->play_count(), 1u);  // playing: left alone
}

TEST_F(MusicLoop, MusicThatAlreadyPlaysOnCreationStartsNoAnimation) {
    // The loop acts when it finds its music silent. Here the source already plays before the
    // behaviour's first frame, so neither the music nor the animations are started, and the
    // musicians stay in their default state while the clip lasts.
    ASSERT_TRUE(start(all_three, R"(, "play_on_create": true)"));
    h.frames(10);
    EXPECT_EQ(music->play_count(), 1u);
    EXPECT_EQ(animator("drummer").current_state(), "idle");
    EXPECT_EQ(animator("drummer").play_count(), 1u);  // its default state only
}

TEST_F(MusicLoop, EachTimeTheMusicEndsTheAnimationsJumpBackInTheFrameItRestarts) {
    ASSERT_TRUE(start(all_three));
    h.frames(1);
    // The 1-second riff ends in the mix of frame 91; frame 92 starts it all again.
    h.frames(90);
    EXPECT_FALSE(music->is_playing());
    EXPECT_EQ(animator("drummer").play_count(), 2u);
    h.frames(1);
    EXPECT_TRUE(music->is_playing());
    EXPECT_EQ(music->play_count(), 2u);
    for (const char* id : {"drummer", "guitarist", "bassist"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(animator(id).play_count(), 3u);  // default state, first frame, the restart
        EXPECT_EQ(animator(id).normalized_time(), 0.0f);
        EXPECT_EQ(test::object_named(id)->local_position().y, 0.0f);
    }
}

// Animators that are not set are skipped, and the music still starts and restarts.
TEST_F(MusicLoop, OnlyTheDrummerSetRestartsOnlyDrums) {
    ASSERT_TRUE(start(R"(, "m_audiosource": "music", "_animator_drums": "drummer")"));
    h.frames(1);
    EXPECT_EQ(animator("drummer").current_state(), "drums");
    EXPECT_EQ(animator("guitarist").current_state(), "idle");
    EXPECT_EQ(animator("bassist").current_state(), "idle");
    // The total is now 92 frames, the first in which the riff has been started a second time.
    h.frames(91);
    EXPECT_EQ(music->play_count(), 2u);
    EXPECT_EQ(animator("drummer").play_count(), 3u);
    EXPECT_EQ(animator("guitarist").play_count(), 1u);
    EXPECT_EQ(animator("bassist").play_count(), 1u);
}

TEST_F(MusicLoop, MusicStoppedFromOutsideRestartsEverythingFromTheStartNextFrame) {
    ASSERT_TRUE(start(all_three));
    // After 30 frames the figures are about a third of the way through their states, so a return
    // to height 0 can be seen.
    h.frames(30);
    music->stop();
    EXPECT_NE(test::object_named("guitarist")->local_position().y, 0.0f);
    h.frames(1);
    EXPECT_TRUE(music->is_playing());
    EXPECT_EQ(music->time(), 0.0);  // from the start
    EXPECT_EQ(music->play_count(), 2u);
    for (const char* id : {"drummer", "guitarist", "bassist"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(animator(id).normalized_time(), 0.0f);
        EXPECT_EQ(test::object_named(id)->local_position().y, 0.0f);
    }
    h.frames(1);
    // The position is 0 in the frame that restarts the music and moves by one frame's length in
    // the next. The same rule explains the extra frame in the counts for whole songs.
    EXPECT_NEAR(music->time(), frame, 1e-9);
}

TEST_F(MusicLoop, AnAnimatorWithoutTheStateWarnsOnceAndTheMusicStillLoops) {
    ASSERT_TRUE(start(all_three));
    // The drummer's animator is given an animation without a "drums" state.
    test::write_file(h.content().dir() / "anim" / "other.json",
                     R"({"states": [{"name": "wave", "duration": 1, "keys": [{"time": 0, "scale": 1}]}]})");
    // The swap comes after the scene is loaded but before its first frame, so the loop's very
    // first attempt to play "drums" already fails.
    rt::Animator& drummer = animator("drummer");
    // The name goes in along with the loaded set, and it is the name that the warning quotes.
    drummer.animations = {"other", rt::resources().load<rt::AnimationSet>("other")};
    ASSERT_TRUE(drummer.animations);
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    h.frames(1);
    // By frame 92 the loop has asked for the missing state twice, yet one warning is expected. A
    // message at each restart would fill the log for as long as the music plays.
    h.frames(91);
    rt::set_log_to_stderr(true);
    EXPECT_EQ(music->play_count(), 2u);
    EXPECT_EQ(log.count(rt::LogLevel::warning), 1);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "no state 'drums' in animation 'other'"));
    EXPECT_EQ(animator("guitarist").play_count(), 3u);
}

// Without the source there is nothing to tell when the loop restarts, so even an animator that is
// set stays in its default state.
TEST_F(MusicLoop, WithoutItsMusicTheLoopDoesNothing) {
    ASSERT_TRUE(start(R"(, "_animator_drums": "drummer")"));
    h.frames(5);
    EXPECT_EQ(animator("drummer").current_state(), "idle");
}

// --- The real livestream scene ---------------------------------------------------------------

// The game's own content, headless and silent.
class RealContent {
public:
    // Saved data stays in memory and the event log goes to a temporary directory, so a run neither
    // reads nor changes a player's files. Without audio output the song can be played through
    // faster than real time.
    bool start() {
        rt::EngineConfig config;
        config.content_dir = flow_test::real_content_dir;
        config.store = rt::make_memory_store();
        config.events_file = temp_.path() / "events.jsonl";
        config.audio_output = rt::AudioOutput::none;
        engine_ = std::make_unique<rt::Engine>(std::move(config));
        return engine_->start(0);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame();
    }
    // Adding 0.5 rounds to the nearest frame where the cast alone would cut off: 0.25 seconds is
    // 22.5 frames and becomes 23.
    void seconds(double s) { frames(static_cast<int>(s * 90 + 0.5)); }
    double now() const { return engine_->clock().game_time(); }
    // The leading :: picks the free function above. Without it the member would call itself
    // without end.
    std::vector<int> scenes_now() const { return ::scenes_now(); }
    template <class Pred>
    bool run_until(Pred done, int max_frames) {
        // The condition is tested after each frame, so at least one frame runs even if it already
        // held. False means that it was not met within max_frames.
        for (int i = 0; i < max_frames; ++i) {
            engine_->frame();
            if (done()) return true;
        }
        return false;
    }
    std::vector<int> loaded_indices() const {
        std::vector<int> out;
        std::ifstream in(temp_.path() / "events.jsonl");
        for (std::string line; std::getline(in, line);) {
            // With exceptions turned off, a line that is not valid JSON gives a discarded value.
            // That is not an object, so the next check skips it.
            const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
            if (e.is_object() && e.value("event", "") == "scene_loaded") out.push_back(e["index"].get<int>());
        }
        return out;
    }

private:
    // Members are destroyed in reverse order, so the engine goes before the directory that holds
    // its event file. Swapping the two would remove the directory under a running engine.
    test::TempDir temp_;
    std::unique_ptr<rt::Engine> engine_;
};

TEST_F(LivestreamSong, TheRealLivestreamScenePlaysItsSongWithTheBandAndEndsInScene7) {
    RealContent rig;
    // The rig starts in the loading scene, which goes on to the scene named here. The starting
    // value must differ from 7, the number the song's end is expected to set.
    Score_Mgr::level_to_load = 4;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.run_until([&] { return rig.scenes_now() == std::vector<int>{4}; }, 10));
    // The behaviours of the new scene get their first frame here, and the song starts in it. The
    // time taken next is therefore the start of the song.
    rig.frames(1);
    const double started = rig.now();
    rt::SceneObject* song_object = test::object_named("Livestream Song");
    ASSERT_NE(song_object, nullptr);
    rt::AudioSource* song = song_object->get<rt::AudioSource>();
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(song->clip);
    // Copied now because it also sets the frame limit below, and the source goes away with its
    // scene.
    const double length = song->clip->length;
    EXPECT_GE(length, 60.0);  // a real song
    EXPECT_TRUE(song->is_playing());
    // The band moves with it, one animator each, and the microphone's source is there.
    const std::pair<const char*, const char*> band[] = {{"Drummer", "drums"}, {"Guitarist", "guitar"}, {"Bassist", "bass"}};
    for (const auto& [name, state] : band) {
        SCOPED_TRACE(name);
        rt::SceneObject* musician = test::object_named(name);
        ASSERT_NE(musician, nullptr);
        ASSERT_NE(musician->get<rt::Animator>(), nullptr);
        EXPECT_EQ(musician->get<rt::Animator>()->current_state(), state);
    }
    rt::SceneObject* mic = test::object_named("Microphone");
    ASSERT_NE(mic, nullptr);
    ASSERT_NE(mic->get<rt::AudioSource>(), nullptr);
    // The states play the band's clips: each musician's model moves through its clip.
    std::vector<std::pair<rt::Renderer*, float>> poses;
    for (const auto& [name, state] : band) {
        // The animator sits on the musician and the renderer on its first child. A musician
        // without children gives a null renderer and fails with its name, not with a crash.
        rt::SceneObject* model = test::object_named(name)->children().empty() ? nullptr : test::object_named(name)->children()[0];
        rt::Renderer* renderer = model ? model->get<rt::Renderer>() : nullptr;
        ASSERT_NE(renderer, nullptr) << name;
        ASSERT_TRUE(renderer->model) << name;
        EXPECT_GE(renderer->clip, 0) << name;
        // The clip position is stored for all three before time moves on, to be compared a quarter
        // of a second later.
        poses.emplace_back(renderer, renderer->clip_seconds);
    }
    rig.seconds(0.25);
    for (const auto& [renderer, seconds] : poses) EXPECT_NE(renderer->clip_seconds, seconds);

    // Five seconds more than the song's length, so a song that does not end fails the test instead
    // of hanging it. The source is not touched after this line, as the next frame unloads its
    // scene.
    ASSERT_TRUE(rig.run_until([&] { return !song->is_playing(); }, static_cast<int>((length + 5) * 90)));
    const double stopped = rig.now();
    // Times are seen in whole frames, and the length of a real song need not be a whole number of
    // them. One and a half frames allow for that rounding.
    EXPECT_NEAR(stopped - started, length, 1.5 * frame);
    EXPECT_EQ(rig.scenes_now(), std::vector<int>{4});
    rig.frames(1);
    EXPECT_EQ(rig.scenes_now(), std::vector<int>{0});
    EXPECT_EQ(Score_Mgr::level_to_load, 7);
    ASSERT_TRUE(rig.run_until([&] { return rig.scenes_now() == std::vector<int>{7}; }, 10));
    // Scene 0 appears twice: once as the starting scene and once as the step between the
    // livestream and scene 7.
    EXPECT_EQ(rig.loaded_indices(), (std::vector<int>{0, 4, 0, 7}));
    rig.seconds(5);  // and scene 7 runs: the drummer keeps a groove going
    EXPECT_EQ(rig.scenes_now(), std::vector<int>{7});
    // Looked up again, since the livestream's drummer went with its scene and this is scene 7's
    // own object.
    rt::SceneObject* drummer = test::object_named("Drummer");
    ASSERT_NE(drummer, nullptr);
    ASSERT_NE(drummer->get<rt::Animator>(), nullptr);
    EXPECT_EQ(drummer->get<rt::Animator>()->current_state(), "drums");
}

}  // namespace
