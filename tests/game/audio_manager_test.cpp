// The stem rule and the one-shots of the audio manager, the explosion of the effect manager and
// the song manager's silencing of full songs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "game/audio/song_manager.h"
#include "game/audio/vfx_manager.h"
#include "runtime/audio/audio.h"
#include "runtime/object/scene_object.h"
#include "runtime/time/clock.h"
#include "tests/support/test_engine.h"

namespace {

// The result is pasted into a larger JSON array, so `extra` has to be complete members ending in a
// comma. The looping clip keeps a started one-shot playing until it is stopped, so checks on
// `is_playing` do not depend on the clip's length.
std::string source(const std::string& id, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", )" + extra + R"("components": [{"type": "AudioSource", "clip": "clip", "loop": true}]})";
}

// The stems start with the scene, as the stage's do.
std::string stem(const std::string& id) {
    // `play_on_create` gives each stem a play count of 1 without any call from the manager, which
    // lets a test tell a stem that was only muted from one that was stopped and played again.
    return R"({"id": ")" + id +
           R"(", "components": [{"type": "AudioSource", "clip": "song", "loop": true, "play_on_create": true}]})";
}

// Each name serves as object id and as the manager's field name in the scene text, so a new entry
// must match a field that MM_AudioManager reads from the scene.
const char* const kOneShots[] = {"drums_1", "drums_2", "bell_1", "bell_2", "loose_1", "win_1", "pinball_hit_1"};

class AudioManager : public ::testing::Test {
protected:
    // A stage with the three stems, the one-shots and an audio manager holding them.
    bool start(double fps, const std::string& more_objects = "") {
        // The clips must be on disk before the harness starts the scene that refers to them. At
        // 300 s the song outlasts every run here, so a stem cannot fall silent by reaching its
        // end.
        test::write_file(h.content().dir() / "audio" / "song.json", R"({"length": 300})");
        test::write_file(h.content().dir() / "audio" / "clip.json", R"({"length": 1})");
        std::string objects = stem("drums") + "," + stem("bass") + "," + stem("guitar");
        std::string fields = R"("song_drums": "drums", "song_bass": "bass", "song_guitar": "guitar")";
        // Each round adds one object and one reference to it, for example `, "bell_1": "bell_1"`.
        // The leading comma is right because both strings already hold the stems.
        for (const char* s : kOneShots) {
            objects += "," + source(s);
            fields += std::string(R"(, ")") + s + R"(": ")" + s + R"(")";
        }
        objects += R"(, {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager", )" + fields +
                   "}]}";
        // The extra objects go in as written, so the caller passes JSON objects separated by
        // commas, with no comma at either end.
        if (!more_objects.empty()) objects += "," + more_objects;
        h.content().scene_text(0, "stage", R"({"objects": [)" + objects + "]}");
        if (!h.start(0, fps)) return false;
        mgr = test::object_named("audio")->get<MM_AudioManager>();
        // A manager that was not created makes start fail, so the caller's ASSERT_TRUE ends the
        // test before `mgr` is dereferenced.
        return mgr != nullptr;
    }
    static float volume(const char* name) { return test::object_named(name)->get<rt::AudioSource>()->volume; }
    static rt::AudioSource& audio_source(const char* name) { return *test::object_named(name)->get<rt::AudioSource>(); }

    test::EngineHarness h;
    MM_AudioManager* mgr = nullptr;
};

// The limit is a tenth of a second, not a tenth of the six seconds: with 0.125 s left the stems
// must still be heard, although that is far below 0.6 s.
TEST_F(AudioManager, WithoutHitsEachStemIsAudibleUntilLessThanATenthOfItsSixSecondsRemains) {
    ASSERT_TRUE(start(8));  // 0.125 s frames: every time below is exact
    h.frames(1);            // start (6 s), then the first frame's fall
    EXPECT_EQ(mgr->drums_track_time, 5.875f);
    // The first frame and these 46 take 47 * 0.125 = 5.875 s from the 6 s. The next frame takes
    // the last 0.125 s and falls below the limit.
    h.frames(46);  // 47 frames: 0.125 s left
    for (const char* s : {"drums", "bass", "guitar"}) EXPECT_EQ(volume(s), 1.0f) << s;
    EXPECT_EQ(mgr->guitar_track_time, 0.125f);
    h.frames(1);
    for (const char* s : {"drums", "bass", "guitar"}) {
        EXPECT_EQ(volume(s), 0.0f) << s;
        EXPECT_TRUE(audio_source(s).is_playing()) << s << ": muted, never stopped";
    }
    // Twenty more frames would bring the times to -2.5 s if they went on falling. The exact zeros
    // afterwards show that they stop at 0, so a later add counts from 0.
    h.frames(20);
    EXPECT_EQ(mgr->drums_track_time, 0.0f);
    EXPECT_EQ(mgr->bass_track_time, 0.0f);
    EXPECT_EQ(mgr->guitar_track_time, 0.0f);
    // Muting works through the volume alone. The stem still has its single start from the scene,
    // so the three stems keep running side by side while silent.
    EXPECT_EQ(audio_source("bass").play_count(), 1u);
}

TEST_F(AudioManager, TimeAddsGiveTwoSecondsCappedAtFive) {
    ASSERT_TRUE(start(8));
    h.frames(1);
    // The member pointer and the captureless lambda, which converts to a plain function pointer,
    // let one set of cases run over all three stems.
    struct Stem {
        const char* name;
        float MM_AudioManager::*time;
        void (*add)(MM_AudioManager&);
    } stems[] = {{"drums", &MM_AudioManager::drums_track_time, [](MM_AudioManager& m) { m.drums_time_add(); }},
                 {"bass", &MM_AudioManager::bass_track_time, [](MM_AudioManager& m) { m.bass_time_add(); }},
                 {"guitar", &MM_AudioManager::guitar_track_time, [](MM_AudioManager& m) { m.guitar_time_add(); }}};
    // The cap applies to the sum, so 4.5 + 2 = 6.5 becomes 5, and a time already above five is
    // lowered: 6 and 10 both end at 5. No frame runs between the adds, so nothing is lost to the
    // countdown.
    struct Case {
        float before;
        int adds;
        float after;
    } cases[] = {{0, 1, 2}, {0, 2, 4}, {0, 3, 5}, {1, 1, 3}, {4.5f, 1, 5}, {5, 1, 5}, {6, 1, 5}, {10, 1, 5}};
    for (const Stem& s : stems) {
        for (const Case& c : cases) {
            mgr->*s.time = c.before;
            for (int i = 0; i < c.adds; ++i) s.add(*mgr);
            EXPECT_EQ(mgr->*s.time, c.after) << s.name << " from " << c.before << " with " << c.adds << " adds";
        }
        // The other stems are not touched.
        mgr->drums_track_time = mgr->bass_track_time = mgr->guitar_track_time = 0.5f;
        s.add(*mgr);
        // Each comparison counts as 0 or 1. The stem that got the add stands at 2.5 and the other
        // two at 0.5, so the sum must be 1.
        int raised = (mgr->drums_track_time != 0.5f) + (mgr->bass_track_time != 0.5f) + (mgr->guitar_track_time != 0.5f);
        EXPECT_EQ(raised, 1) << s.name;
    }
}

TEST_F(AudioManager, OneTimeAddOnASilentStemIsHeardForTwoSecondsLessTheLastTenth) {
    ASSERT_TRUE(start(8));
    // Seven seconds are 56 frames, past the 48 that use up the starting 6 s, so the add below
    // begins from exactly 0.
    h.seconds(7);
    ASSERT_EQ(volume("drums"), 0.0f);
    mgr->drums_time_add();
    int audible_frames = 0;
    for (int i = 0; i < 40; ++i) {
        h.frames(1);
        if (volume("drums") == 1.0f) ++audible_frames;
        EXPECT_EQ(volume("bass"), 0.0f);
    }
    EXPECT_EQ(audible_frames, 15);  // 1.875 s; the 16th frame leaves 0
    EXPECT_EQ(mgr->drums_track_time, 0.0f);
}

TEST_F(AudioManager, ATrackTimeLandingExactlyOnATenthKeepsTheStemAudibleForThatFrame) {
    ASSERT_TRUE(start(10));  // frames of exactly 0.1f
    // The manager sets its 6 s during the first frame, so this frame must pass before the test
    // writes a time of its own, or that value would be overwritten.
    h.frames(1);
    mgr->bass_track_time = 0.2f;  // 0.2f - 0.1f is exactly 0.1f
    h.frames(1);
    EXPECT_EQ(mgr->bass_track_time, 0.1f);
    // This fixes the comparison as strictly less than a tenth: equal to it is still audible. The
    // next frame leaves 0.1f - 0.1f = 0, which is silent.
    EXPECT_EQ(volume("bass"), 1.0f);
    h.frames(1);
    EXPECT_EQ(mgr->bass_track_time, 0.0f);
    EXPECT_EQ(volume("bass"), 0.0f);
}

TEST_F(AudioManager, AllOffSilencesEveryStemAtTheNextFrameAndAllOnBringsThemBack) {
    ASSERT_TRUE(start(8));
    h.frames(2);
    mgr->track_volume_all_off();
    // The volumes follow the track times when the manager runs its frame, so switching off or on
    // is heard one frame after the call.
    h.frames(1);
    for (const char* s : {"drums", "bass", "guitar"}) EXPECT_EQ(volume(s), 0.0f) << s;
    mgr->sound_all_on();
    EXPECT_EQ(mgr->drums_track_time, 6.0f);
    h.frames(1);
    for (const char* s : {"drums", "bass", "guitar"}) EXPECT_EQ(volume(s), 1.0f) << s;
    EXPECT_EQ(mgr->guitar_track_time, 5.875f);
    // The win sequence's direct write of 10 holds the song well past the usual 6 s.
    mgr->drums_track_time = mgr->bass_track_time = mgr->guitar_track_time = 10;
    // Nine seconds of the ten leave 1 s, still above the limit. With the usual 6 s the stems would
    // have gone silent on the way.
    h.seconds(9);
    for (const char* s : {"drums", "bass", "guitar"}) EXPECT_EQ(volume(s), 1.0f) << s;
}

TEST_F(AudioManager, EachOneShotOperationPlaysItsOwnSource) {
    ASSERT_TRUE(start(90));
    h.frames(1);
    struct Case {
        void (MM_AudioManager::*op)();
        const char* plays;
    } cases[] = {{&MM_AudioManager::play_drums_1, "drums_1"},       {&MM_AudioManager::play_drums_2, "drums_2"},
                 {&MM_AudioManager::play_bell_1_sound, "bell_1"},   {&MM_AudioManager::play_bell_2_sound, "bell_2"},
                 {&MM_AudioManager::play_loose_1_sound, "loose_1"}, {&MM_AudioManager::play_win_1_sound, "win_1"},
                 {&MM_AudioManager::play_pinball_hit, "pinball_hit_1"}};
    MM_AudioManager& manager = *mgr;
    for (const Case& c : cases) {
        // The counts of all seven sources are taken before each operation, so the differences also
        // catch an operation that plays a second source or the wrong one.
        std::vector<uint32_t> before;
        for (const char* s : kOneShots) before.push_back(audio_source(s).play_count());
        (manager.*c.op)();
        for (size_t i = 0; i < std::size(kOneShots); ++i)
            EXPECT_EQ(audio_source(kOneShots[i]).play_count() - before[i], std::string(kOneShots[i]) == c.plays ? 1u : 0u)
                << c.plays << " vs " << kOneShots[i];
        EXPECT_TRUE(audio_source(c.plays).is_playing()) << c.plays;
    }
    mgr->stop_win_1_sound();
    EXPECT_FALSE(audio_source("win_1").is_playing());
    // The bell was started earlier in the loop and still sounds, so stopping the win sound reaches
    // only its own source.
    EXPECT_TRUE(audio_source("bell_1").is_playing());
}

TEST_F(AudioManager, AManagerWithNoSourcesSetSkipsThemAndStillKeepsTime) {
    test::write_file(h.content().dir() / "audio" / "song.json", R"({"length": 300})");
    // This scene bypasses the fixture's start because the manager must have none of its references
    // set. Hence the test looks the manager up itself and leaves `mgr` null.
    h.content().scene_text(0, "stage", R"({"objects": [{"id": "audio", "behaviours": [{"type": "MM_AudioManager"}]}]})");
    ASSERT_TRUE(h.start(0, 8));
    auto* bare = test::object_named("audio")->get<MM_AudioManager>();
    h.frames(1);
    bare->play_drums_1();
    bare->play_drums_2();
    bare->play_bell_1_sound();
    bare->play_bell_2_sound();
    bare->play_loose_1_sound();
    bare->play_win_1_sound();
    bare->stop_win_1_sound();
    bare->play_pinball_hit();
    EXPECT_EQ(bare->drums_track_time, 5.875f);
    h.seconds(7);
    EXPECT_EQ(bare->bass_track_time, 0.0f);
}

// --- The effect manager ---

TEST_F(AudioManager, TwoExplosionsInARowMoveTheExplosionAndTheDrumHitToTheSecondPlace) {
    ASSERT_TRUE(start(90, R"({"id": "explosion", "transform": {"position": [0, 5, 0], "euler": [0, 90, 0]}},
        {"id": "first", "transform": {"position": [1, 2, 3], "euler": [30, 0, 0]}},
        {"id": "second", "transform": {"position": [-4, 1, 2]}},
        {"id": "vfx", "tag": "vfxmanager", "behaviours": [{"type": "VFX_Manager", "explosion_1": "explosion",
                                                          "_audiomanager": "audio"}]})"));
    h.frames(1);
    auto* vfx = test::object_named("vfx")->get<VFX_Manager>();
    rt::SceneObject* explosion = test::object_named("explosion");
    // The rotation is kept from before the launches. The first target is tilted by 30 degrees, so
    // copying its rotation along with its position would show in the later comparison.
    const rt::Quat turned = explosion->world_rotation();

    vfx->launch_explosion_1(*test::object_named("first"));
    EXPECT_EQ(explosion->world_position(), (rt::Vec3{1, 2, 3}));
    // The sound source is moved as well as the explosion, so the hit is heard from where the
    // explosion is seen.
    EXPECT_EQ(test::object_named("drums_2")->world_position(), (rt::Vec3{1, 2, 3}));
    EXPECT_EQ(audio_source("drums_2").play_count(), 1u);
    h.frames(1);
    vfx->launch_explosion_1(*test::object_named("second"));
    EXPECT_EQ(explosion->world_position(), (rt::Vec3{-4, 1, 2}));
    EXPECT_EQ(test::object_named("drums_2")->world_position(), (rt::Vec3{-4, 1, 2}));
    EXPECT_EQ(audio_source("drums_2").play_count(), 2u);
    EXPECT_TRUE(audio_source("drums_2").is_playing());
    EXPECT_EQ(explosion->world_rotation(), turned) << "only moved, never turned";
    EXPECT_EQ(audio_source("drums_1").play_count(), 0u);
}

TEST_F(AudioManager, AnEffectManagerWithoutItsReferencesDoesNothing) {
    ASSERT_TRUE(start(90, R"({"id": "vfx", "behaviours": [{"type": "VFX_Manager"}]})"));
    h.frames(1);
    // With no explosion and no audio manager set, the launch must return without touching either.
    // The target only has to be some existing object.
    test::object_named("vfx")->get<VFX_Manager>()->launch_explosion_1(*test::object_named("bell_1"));
    EXPECT_EQ(audio_source("drums_2").play_count(), 0u);
}

// --- The song manager ---

class SongManagerTest : public ::testing::Test {
protected:
    // `objects` must not be empty, since the menu object is added after a comma. The frame lets
    // the behaviours start before the song manager is used.
    bool start(const std::string& objects) {
        test::write_file(h.content().dir() / "audio" / "song.json", R"({"length": 200})");
        h.content().scene_text(0, "songs", R"({"objects": [)" + objects +
                                               R"(, {"id": "menu", "behaviours": [{"type": "SongManager"}]}]})");
        if (!h.start(0)) return false;
        h.frames(1);
        songs = test::object_named("menu")->get<SongManager>();
        return songs != nullptr;
    }
    static std::string playing(const std::string& id, const std::string& tag, bool active = true) {
        return R"({"id": ")" + id + R"(", "tag": ")" + tag + R"(", "active": )" + (active ? "true" : "false") +
               R"(, "components": [{"type": "AudioSource", "clip": "song", "play_on_create": true}]})";
    }
    static bool is_playing(const char* id) { return test::object_named(id)->get<rt::AudioSource>()->is_playing(); }
    test::EngineHarness h;
    SongManager* songs = nullptr;
};

TEST_F(SongManagerTest, OnlyActiveSourcesTaggedSongAreStopped) {
    ASSERT_TRUE(start(playing("song_a", "song") + "," + playing("song_b", "song") + "," + playing("ambience", "") +
                      "," + playing("voice", "tips") + "," + playing("hidden_song", "song", false)));
    ASSERT_TRUE(is_playing("song_a"));
    songs->turn_off_audiosources();
    EXPECT_FALSE(is_playing("song_a"));
    EXPECT_FALSE(is_playing("song_b"));
    EXPECT_TRUE(is_playing("ambience"));
    EXPECT_TRUE(is_playing("voice"));
    // The search sees active sources only, in the order found.
    ASSERT_EQ(songs->audioSources.size(), 4u);
    EXPECT_EQ(songs->audioSources[0]->object().name(), "song_a");
    EXPECT_EQ(songs->audioSources[3]->object().name(), "voice");
    for (const auto& s : songs->audioSources) EXPECT_NE(s->object().name(), "hidden_song");

    // A song shown later is not stopped by the earlier search, but by the next one.
    test::object_named("hidden_song")->set_active(true);
    // Activating the object starts its `play_on_create` source at once, with no frame in between.
    ASSERT_TRUE(is_playing("hidden_song"));
    songs->turn_off_audiosources();
    EXPECT_FALSE(is_playing("hidden_song"));
    // Five, not 4 + 5 = 9: each call replaces the list with a new search. Sources that were
    // stopped are still found, because only their objects' active state counts.
    EXPECT_EQ(songs->audioSources.size(), 5u);
}

TEST_F(SongManagerTest, WithNoSongPlayingNothingChanges) {
    ASSERT_TRUE(start(playing("ambience", "") + "," + playing("voice", "tips")));
    songs->turn_off_audiosources();
    EXPECT_TRUE(is_playing("ambience"));
    EXPECT_TRUE(is_playing("voice"));
    // A count of 1 also rules out that the source was stopped and started again.
    EXPECT_EQ(test::object_named("voice")->get<rt::AudioSource>()->play_count(), 1u);
}

}  // namespace
