// Audio sources and one-shots on the silent mixer: play positions follow game time, honour the
// global pause, and end with their clips.
#include <gtest/gtest.h>

#include <string>

#include "runtime/audio/audio.h"
#include "tests/support/test_engine.h"

namespace {

// The clip lasts 0.5 s, so 44 of these steps fall just short of its end and 45 reach it. Most
// tests check both sides of that edge.
constexpr double frame = 1.0 / 90;

// Sources are looked up by id after start() has loaded the scene, so nothing here points into the
// scene beforehand.
class AudioSources : public ::testing::Test {
protected:
    // A 0.5 s clip "beep" (45 frames) on the sources given.
    bool start(const std::string& objects) {
        // The clip has to exist before the load, since the sources name it. The argument is the
        // inside of a JSON array: objects joined by commas, without the brackets.
        h.content().audio_clip("beep", 0.5);
        h.content().scene_text(0, "sound", R"({"objects": [)" + objects + "]}");
        return h.start(0);
    }
    // Extra fields are pasted in as raw JSON after "clip", so they must be empty or begin with a
    // comma.
    static std::string source(const std::string& id, const std::string& fields) {
        return R"({"id": ")" + id + R"(", "components": [{"type": "AudioSource", "clip": "beep")" + fields + "}]}";
    }
    // Dereferences without a check, so the id must belong to a loaded object that has an
    // AudioSource.
    rt::AudioSource& src(const char* id) { return *test::object_named(id)->get<rt::AudioSource>(); }
    test::EngineHarness h;
};

TEST_F(AudioSources, APlayedClipEndsAtItsLengthInGameTimeUnlessItLoops) {
    struct Case {
        bool loop;
        int frames;
        bool playing;
        double time;
    };
    // A looping source reports its time within the current pass: 54 frames are 0.6 s, which wraps
    // to 0.1 s or 9 frames, and 450 frames are exactly ten passes, so 0. A clip that has ended
    // also reports 0.
    const Case cases[] = {
        {false, 44, true, 44 * frame},
        {false, 45, false, 0},  // exactly 0.5 s after play
        {true, 45, true, 0},
        {true, 54, true, 9 * frame},
        {true, 450, true, 0},
    };
    ASSERT_TRUE(start(source("once", "") + "," + source("looped", R"(, "loop": true)")));
    for (const Case& c : cases) {
        SCOPED_TRACE("loop " + std::to_string(c.loop) + ", " + std::to_string(c.frames) + " frames");
        rt::AudioSource& s = src(c.loop ? "looped" : "once");
        s.play();
        h.frames(c.frames);
        EXPECT_EQ(s.is_playing(), c.playing);
        EXPECT_NEAR(s.time(), c.time, 1e-5);
        // Leaves the source stopped, so the next case that uses it begins from rest.
        s.stop();
    }
}

TEST_F(AudioSources, TheGlobalPauseFreezesSourcesAndOneShots) {
    ASSERT_TRUE(start(source("music", "")));
    rt::AudioSource& s = src("music");
    s.play();
    // The one-shot uses the same clip and starts on the same frame as the source, so both must end
    // on the same frame too.
    rt::audio().play_clip_at_point(s.clip, {1, 2, 3}, 0.5f);
    h.frames(10);
    rt::audio().set_paused(true);
    // Far longer than the clip, so either sound would have ended if the pause did not hold it. A
    // paused source still counts as playing.
    h.frames(200);
    EXPECT_TRUE(s.is_playing());
    EXPECT_NEAR(s.time(), 10 * frame, 1e-5);
    EXPECT_EQ(rt::audio().one_shots_sounding(), 1u);
    rt::audio().set_paused(false);
    // 10 frames before the pause and 34 after make 44, one short of the end. The next frame
    // finishes both.
    h.frames(34);
    EXPECT_TRUE(s.is_playing());
    EXPECT_EQ(rt::audio().one_shots_sounding(), 1u);
    h.frames(1);
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(rt::audio().one_shots_sounding(), 0u);
}

TEST_F(AudioSources, PlayRestartsFromTheStartAndCountsEachStart) {
    ASSERT_TRUE(start(source("music", "")));
    rt::AudioSource& s = src("music");
    s.play();
    h.frames(30);
    // The source is still sounding here. The second play() rewinds it at once and counts as a new
    // start.
    s.play();
    EXPECT_EQ(s.time(), 0);
    EXPECT_EQ(s.play_count(), 2u);
    h.frames(44);
    EXPECT_TRUE(s.is_playing());  // 74 frames after the first start, 44 after the second
    h.frames(1);
    EXPECT_FALSE(s.is_playing());
}

TEST_F(AudioSources, DeactivationStopsAndAnInactiveSourceDoesNotStart) {
    ASSERT_TRUE(start(source("music", "")));
    rt::AudioSource& s = src("music");
    s.play();
    h.frames(5);
    s.object().set_active(false);
    EXPECT_FALSE(s.is_playing());
    // A play() on an inactive object is ignored, not postponed: the count stays at 1 and
    // reactivating does not bring it back.
    s.play();
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(s.play_count(), 1u);
    s.object().set_active(true);
    h.frames(1);
    EXPECT_FALSE(s.is_playing());  // activation alone plays only with play_on_create
}

// Loading the scene is the first activation, so the source is playing before any frame has run.
TEST_F(AudioSources, PlayOnCreatePlaysOnEveryActivation) {
    ASSERT_TRUE(start(source("ambience", R"(, "play_on_create": true)")));
    rt::AudioSource& s = src("ambience");
    EXPECT_TRUE(s.is_playing());
    EXPECT_EQ(s.play_count(), 1u);
    h.frames(20);
    // No frame runs between the two calls, yet the pair still counts as a new activation and
    // restarts the clip from 0.
    s.object().set_active(false);
    s.object().set_active(true);
    EXPECT_TRUE(s.is_playing());
    EXPECT_EQ(s.time(), 0);
    EXPECT_EQ(s.play_count(), 2u);
}

TEST_F(AudioSources, AOneShotIsCountedOnceAndEndsWithItsClip) {
    ASSERT_TRUE(start(source("holder", "")));
    // The second asset is default-constructed and refers to no clip.
    const rt::Asset<rt::AudioClip> beep = src("holder").clip, none;
    rt::audio().play_clip_at_point(beep, {0, 0, 0}, 1);
    rt::audio().play_clip_at_point(none, {0, 0, 0}, 1);  // no clip: nothing to play
    EXPECT_EQ(rt::audio().one_shots_started(), 1u);
    EXPECT_EQ(rt::audio().one_shots_sounding(), 1u);
    h.frames(44);
    EXPECT_EQ(rt::audio().one_shots_sounding(), 1u);
    h.frames(1);
    EXPECT_EQ(rt::audio().one_shots_sounding(), 0u);
    // The started count is a running total that keeps its value, while the sounding count drops
    // when the clip ends.
    EXPECT_EQ(rt::audio().one_shots_started(), 1u);
}

TEST_F(AudioSources, ABadOrMissingClipFailsTheLoadNamingTheFile) {
    struct Case {
        const char* clip;
        const char* file_text;  // of content/audio/broken.json
        const char* expected;
    };
    // The cases are a clip with no file, a length of zero and JSON that breaks off midway.
    const Case cases[] = {
        {"nope", "", "no audio clip named 'nope'"},
        {"broken", R"({"length": 0})", "broken.json: an audio clip needs \"length\""},
        {"broken", R"({"length": )", "broken.json: invalid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_text);
        // Every case needs its own engine and content folder, because each load fails and its file
        // must not carry over to the next.
        test::EngineHarness fresh;
        // An empty text means no file is written, which is what makes "nope" a missing clip.
        if (*c.file_text) test::write_file(fresh.content().dir() / "audio" / "broken.json", c.file_text);
        fresh.content().scene_text(0, "sound", std::string(R"({"objects": [{"id": "speaker", "components": [)") +
                                                   R"({"type": "AudioSource", "clip": ")" + c.clip + R"("}]}]})");
        rt::set_log_to_stderr(false);
        EXPECT_FALSE(fresh.start(0));
        rt::set_log_to_stderr(true);
        const std::string error = fresh.engine().error();
        // Whatever the cause, the error must also name the object and the field that asked for the
        // clip.
        EXPECT_NE(error.find("object 'speaker': AudioSource.clip"), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
