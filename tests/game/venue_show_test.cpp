// The venue's motion: the band playing to the stems that are heard, the crowd jumping harder as
// targets light, and the win's show of pyro, flashing lights and a cheering crowd.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/audio/band_groove.h"
#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/fx/crowd_hype.h"
#include "game/fx/win_show.h"
#include "runtime/anim/animator.h"
#include "runtime/audio/audio_source.h"
#include "runtime/object/scene_object.h"
#include "runtime/render/light.h"
#include "runtime/render/particle_effect.h"
#include "runtime/render/renderer.h"
#include "tests/support/gltf_builder.h"
#include "tests/support/look_timeline.h"
#include "tests/support/test_engine.h"

namespace {

// A figure of one box whose clips (each a turn of the box) carry the band's and the crowd's names.
void write_figure(test::EngineHarness& h) {
    test::GltfBuilder b;
    const int look = b.material("shirt", {0.5f, 0.5f, 0.5f, 1});
    b.box({0, 0.9f, 0}, {0.4f, 1.8f, 0.3f});
    b.primitive(look);
    const int body = b.node("body", -1, {0, 0, 0}, {}, b.mesh("body"));
    const rt::Quat bent = rt::angle_axis(0.5f, {1, 0, 0});
    // Keys at the start, middle and end run upright, bent, upright, so a looping clip closes
    // without a jump. For strum they sit at 0, 0.5 and 1 s. A one-second clip spans two beats at
    // 120 beats a minute, which the timing checks below count on.
    for (const auto& [name, seconds] : {std::pair{"idle", 4.0f}, std::pair{"strum", 1.0f}, std::pair{"headbang", 1.0f},
                                        std::pair{"sit", 4.0f}, std::pair{"jump", 1.0f}})
        b.rotation_clip(name, body, {0, seconds / 2, seconds}, {rt::Quat{}, bent, rt::Quat{}});
    std::string error;
    // ASSERT_TRUE needs a function that returns void, so this helper reports a failed write
    // through gtest and not through a result. A failure ends write_figure itself; the start() that
    // called it carries on.
    ASSERT_TRUE(b.write(h.content().dir() / "models" / "figure.glb", error)) << error;
    // jump and jump_fast share one clip and differ in speed alone, so a wild figure can be told
    // from a jumping one by its state and by how fast its clip advances.
    test::write_file(h.content().dir() / "anim" / "crowd.json", R"({"states": [
        {"name": "idle", "clip": "idle", "loop": true}, {"name": "jump", "clip": "jump", "loop": true},
        {"name": "jump_fast", "clip": "jump", "loop": true, "speed": 2}]})");
}

// Both pointers are followed unchecked, so the id must name an object in the loaded scene that has
// an Animator. Inactive objects count too: the tests read the hidden "lit" look this way.
rt::Animator& animator(const char* id) { return *test::object_named(id)->get<rt::Animator>(); }
// floor, unlike a cast to int, keeps the result in the range from 0 to 1 for negative input as
// well: -0.25 gives 0.75. apart() and the wrapped clip times rely on that.
float fraction(double x) { return static_cast<float>(x - std::floor(x)); }
// How far apart two moments of a loop are, in passes, either way round.
float apart(double a, double b) { return std::fabs(fraction(a - b + 0.5) - 0.5f); }

// --- Band_Groove ---

// The bassist's two looks on the stage's real stem rule: the audio manager keeps the bass stem
// audible for 6 s from the start, and every bass_time_add for 2 s more.
class BandGroove : public ::testing::Test {
protected:
    // groove_fields is pasted straight after the animators list, so it is either empty or begins
    // with a comma. The content has to be written before h.start(), which loads scene 0 from it.
    bool start(const std::string& groove_fields) {
        write_figure(h);
        h.content().audio_clip("stem", 64);
        h.content().scene_text(0, "stage", R"({"objects": [
            {"id": "bass_stem", "components": [{"type": "AudioSource", "clip": "stem", "loop": true, "play_on_create": true}]},
            {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager", "song_bass": "bass_stem"}]},
            {"id": "unlit", "components": [{"type": "SkinnedMeshRenderer", "model": "figure"}, {"type": "Animator"}]},
            {"id": "lit", "active": false, "components": [{"type": "SkinnedMeshRenderer", "model": "figure"}, {"type": "Animator"}]},
            {"id": "bassist", "behaviours": [{"type": "Band_Groove", "stem": "bass_stem", "animators": ["unlit", "lit"])" +
                                 groove_fields + R"(}]}]})");
        if (!h.start(0)) return false;
        // Borrowed pointers into the loaded scene, good for as long as it stays loaded. They
        // remain null when the start fails, which is why the tests assert start() before touching
        // them.
        stem = test::object_named("bass_stem")->get<rt::AudioSource>();
        groove = test::object_named("bassist")->get<Band_Groove>();
        return true;
    }
    // Where the song is, in passes of a two-beat clip at 120 beats a minute.
    float song_passes() const { return static_cast<float>(stem->time() * 120 / 60 / 2); }
    test::EngineHarness h;
    rt::AudioSource* stem = nullptr;
    Band_Groove* groove = nullptr;
};

// A 16-beat phrase lasts 8 s here, so its second half begins at 4 s. The moments fall on beats
// 2.6, 7.8, 9 and 11.2, two on each side of that line and all before the stem falls silent at 6 s.
TEST_F(BandGroove, BothLooksPlayOnTheSongsBeatAndHeadbangThroughTheEndOfEachPhrase) {
    ASSERT_TRUE(start(R"(, "headbang_state": "headbang")"));
    struct Moment {
        double at;          // seconds into the song
        const char* state;  // 16-beat phrases: beats 8 to 16 headbang
    };
    for (const Moment& m : {Moment{1.3, "strum"}, Moment{3.9, "strum"}, Moment{4.5, "headbang"}, Moment{5.6, "headbang"}}) {
        // Advances by the difference to the stem's own clock, so the moments must be listed in
        // rising order and rounding to whole frames does not add up from one to the next.
        h.seconds(m.at - stem->time());
        SCOPED_TRACE(m.at);
        ASSERT_TRUE(groove->is_playing());
        for (const char* look : {"unlit", "lit"}) {
            SCOPED_TRACE(look);
            EXPECT_EQ(animator(look).current_state(), m.state);
            // One pass lasts one second at this tempo, so the tolerance amounts to 35 ms of drift.
            EXPECT_LT(apart(animator(look).normalized_time(), song_passes()), 0.035f) << "on the beat";
        }
    }
}

// Adds up to 5.5, 6.5 and 8.8 s since the start, so the checks fall before the stem's time runs
// out, just after it, and well into the rest.
TEST_F(BandGroove, ASilentStemsMusicianRestsAndPlaysAgainOnTheBeatWhenItComesBack) {
    ASSERT_TRUE(start(""));
    h.seconds(5.5);
    EXPECT_EQ(animator("unlit").current_state(), "strum");
    h.seconds(1);  // the stem's 6 s ran out
    EXPECT_FALSE(groove->is_playing());
    EXPECT_EQ(animator("unlit").current_state(), "idle");
    EXPECT_EQ(animator("lit").current_state(), "idle") << "the hidden look rests too";
    // Resting has to last, not merely begin: no bass time has been added meanwhile, so the
    // musician must still be idle.
    h.seconds(2.3);
    EXPECT_EQ(animator("unlit").current_state(), "idle");
    test::object_named("audio")->get<MM_AudioManager>()->bass_time_add();
    // Two frames leave room for the added time to reach the stem and for the groove to notice it,
    // whichever of the two updates first.
    h.frames(2);
    EXPECT_TRUE(groove->is_playing());
    EXPECT_EQ(animator("unlit").current_state(), "strum");
    EXPECT_LT(apart(animator("unlit").normalized_time(), song_passes()), 0.035f);
    // The lit look, shown now, is in step with the unlit one it replaces.
    test::object_named("lit")->set_active(true);
    // The two looks are compared with each other and not with the song, so the margin can be far
    // tighter than the 0.035 used elsewhere. A swap between them must not show as a jump in the
    // motion.
    h.frames(1);
    EXPECT_LT(apart(animator("lit").normalized_time(), animator("unlit").normalized_time()), 0.001f);
}

TEST_F(BandGroove, ACopyPutOffTheBeatIsPutBackAndNoRestingStateHoldsThePose) {
    ASSERT_TRUE(start(R"(, "resting_state": "")"));
    h.seconds(1);
    // Puts the look 0.4 of a pass ahead, more than ten times the tolerance checked next, so it can
    // pass only if the groove corrects it within one frame. The sum may exceed 1; apart() ignores
    // whole passes.
    animator("unlit").play("strum", 0, fraction(song_passes()) + 0.4f);
    h.frames(1);
    EXPECT_LT(apart(animator("unlit").normalized_time(), song_passes()), 0.035f);
    // With the first second this makes 6.5 s, past the 6 s for which the stem is heard when no
    // time is added.
    h.seconds(5.5);
    EXPECT_FALSE(groove->is_playing());
    EXPECT_EQ(animator("unlit").current_state(), "") << "stopped where it was";
}

// --- Crowd_Hype ---

class CrowdHype : public ::testing::Test {
protected:
    // Two figures for each of the thirteen targets, enough for the counts to climb in small steps
    // from nobody jumping to everybody wild.
    static constexpr int kFigures = 26;
    // Both arguments are pasted into the JSON after an existing item, so a non-empty one must
    // start with a comma. hype_fields lands inside the Crowd_Hype entry, more_objects between the
    // crowd and its fans.
    bool start(const std::string& hype_fields, const std::string& more_objects = "") {
        write_figure(h);
        std::string figures = more_objects;
        // The parent link is what ties a fan to the crowd, since the Crowd_Hype entry lists no
        // figures. They stand in rows of six: fan 25 is in column 1 of row 4.
        for (int i = 0; i < kFigures; ++i)
            figures += R"(, {"id": "fan_)" + std::to_string(i) + R"(", "parent": "crowd", "transform": {"position": [)" +
                       std::to_string(i % 6) + ", 0, " + std::to_string(i / 6) +
                       R"(]}, "components": [{"type": "SkinnedMeshRenderer", "model": "figure"},
                           {"type": "Animator", "animations": "crowd"}]})";
        h.content().scene_text(0, "stage", R"({"objects": [{"id": "crowd", "behaviours": [{"type": "Crowd_Hype")" +
                                                 hype_fields + "}]}" + figures + "]}");
        // The counter is static and outlives a scene, so it is cleared before the crowd first
        // reads it, and again in TearDown for the tests that follow.
        Score_Mgr::remaining_collectibles = 0;
        if (!h.start(0)) return false;
        crowd = test::object_named("crowd")->get<Crowd_Hype>();
        return true;
    }
    void TearDown() override { Score_Mgr::remaining_collectibles = 0; }
    test::EngineHarness h;
    Crowd_Hype* crowd = nullptr;
};

// Ranges are checked, not exact counts, so the choice of which fans react may change. What must
// hold is that neither count falls as more targets light, and that the ends are exact: nobody at
// 0, all 26 wild at 13.
TEST_F(CrowdHype, MoreLitTargetsSetMoreOfTheCrowdJumpingAndThenJumpingHarder) {
    ASSERT_TRUE(start(""));
    struct Case {
        int lit;
        int min_jumping, max_jumping;  // jumping at all, wild ones included
        int min_wild, max_wild;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},  {1, 1, 4, 0, 0},   {4, 6, 10, 0, 0},
        {9, 16, 20, 4, 8}, {12, 23, 26, 18, 23}, {13, kFigures, kFigures, kFigures, kFigures},
    };
    // Starting below zero lets the first case, with nobody jumping, pass the comparison with its
    // predecessor.
    int jumping_before = -1, wild_before = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lit);
        // Despite its name, the counter is used here as the number of lit targets, so a higher
        // value means a livelier crowd.
        Score_Mgr::remaining_collectibles = c.lit;
        h.frames(1);
        // figures_in() takes 0 for resting, 1 for jumping and 2 for wild. Wild figures are added
        // to the jumpers, so the next check also proves that every figure is in exactly one of the
        // three.
        const int wild = crowd->figures_in(2), jumping = crowd->figures_in(1) + wild;
        EXPECT_EQ(crowd->figures_in(0), kFigures - jumping);
        EXPECT_GE(jumping, c.min_jumping);
        EXPECT_LE(jumping, c.max_jumping);
        EXPECT_GE(wild, c.min_wild);
        EXPECT_LE(wild, c.max_wild);
        EXPECT_GE(jumping, jumping_before);
        EXPECT_GE(wild, wild_before);
        jumping_before = jumping;
        wild_before = wild;
    }
    // Wild is the jump at twice its speed: one jump a beat.
    rt::Renderer& fan = *test::object_named("fan_0")->get<rt::SkinnedMeshRenderer>();
    // The last case left all the fans wild, so fan_0 is certain to be in the fast jump. In 0.2 s
    // at double speed its clip moves 0.4 s; fraction() undoes a wrap of the one-second clip, as
    // from 0.8 to 0.2.
    const float before = fan.clip_seconds;
    h.seconds(0.2);
    EXPECT_NEAR(fraction(fan.clip_seconds - before), 0.4f, 0.04f);
}

TEST_F(CrowdHype, ACheerSendsEveryoneWildForItsTimeWhateverIsLit) {
    ASSERT_TRUE(start(""));
    h.frames(1);
    EXPECT_EQ(crowd->figures_in(0), kFigures);
    crowd->cheer(2);
    h.frames(1);
    EXPECT_EQ(crowd->figures_in(2), kFigures);
    // About 1.81 s into the 2 s cheer, then about 2.11 s after the next step, so the two checks
    // bracket its end. With no target lit the crowd then falls back to resting.
    h.seconds(1.8);
    EXPECT_EQ(crowd->figures_in(2), kFigures);
    h.seconds(0.3);
    EXPECT_EQ(crowd->figures_in(0), kFigures);
}

TEST_F(CrowdHype, OffTheStageTheDesignersHypeHoldsAndJumpsFallOnTheSongsBeat) {
    h.content().audio_clip("song", 30);
    ASSERT_TRUE(start(R"(, "follow_lit_targets": false, "hype": 0.5, "beat": "song", "jump_beats": 2)",
                      R"(, {"id": "song", "components": [{"type": "AudioSource", "clip": "song", "play_on_create": true}]})"));
    h.seconds(2.3);
    Score_Mgr::remaining_collectibles = 13;  // left over from a stage: not followed
    h.frames(1);
    EXPECT_EQ(crowd->figures_in(2), 0);
    // The integer division gives 8, so at least nine fans must jump and nine must rest. This also
    // keeps the loop below from passing on an empty set of jumpers.
    EXPECT_GT(crowd->figures_in(1), kFigures / 3);
    EXPECT_GT(crowd->figures_in(0), kFigures / 3);
    const double song_passes = test::object_named("song")->get<rt::AudioSource>()->time() * 120 / 60 / 2;
    for (int i = 0; i < kFigures; ++i) {
        const rt::Animator& fan = animator(("fan_" + std::to_string(i)).c_str());
        if (std::string(fan.current_state()) != "jump") continue;
        EXPECT_LT(apart(fan.normalized_time(), song_passes), 0.09f) << "fan " << i << " is off the beat";
    }
}

// --- Win_Show ---

class WinShow : public ::testing::Test {
protected:
    bool start() {
        write_figure(h);
        h.content().scene_text(0, "stage", R"({"objects": [
            {"id": "pyro_1", "components": [{"type": "ParticleEffect", "duration": 0.5}]},
            {"id": "pyro_2", "components": [{"type": "ParticleEffect", "duration": 0.5}]},
            {"id": "pyro_3", "components": [{"type": "ParticleEffect", "duration": 0.5}]},
            {"id": "wash", "components": [{"type": "Light", "kind": "spot", "enabled": false, "color": [1, 0, 0, 1], "intensity": 1.5}]},
            {"id": "blinders", "active": false},
            {"id": "crowd", "behaviours": [{"type": "Crowd_Hype"}]},
            {"id": "fan", "parent": "crowd", "components": [{"type": "SkinnedMeshRenderer", "model": "figure"},
                                                            {"type": "Animator", "animations": "crowd"}]},
            {"id": "win", "active": false, "behaviours": [{"type": "Win_Show", "pyro": ["pyro_1", "pyro_2", "pyro_3"],
                "pyro_interval": 0.2, "lights": ["wash"], "flash_time": 0.1, "flash_intensity": 2,
                "flash_color_1": [1, 1, 1, 1], "flash_color_2": [1, 0.5, 0, 1], "show_objects": ["blinders"], "duration": 2}]}]})");
        // Cleared before the load so that the lone fan rests until the show begins; any wildness
        // then comes from the cheer and not from lit targets.
        Score_Mgr::remaining_collectibles = 0;
        // At 100 frames a second a frame is 10 ms, so the flash and burst times fall on whole
        // frames and the timeline can be compared to the millisecond.
        return h.start(0, 100);
    }
    static uint32_t bursts(const char* id) { return test::object_named(id)->get<rt::ParticleEffect>()->play_count(); }
    static rt::Light& wash() { return *test::object_named("wash")->get<rt::Light>(); }
    test::EngineHarness h;
};

// Packs the lamp's state into one string that watch() can compare from frame to frame. Intensity
// is in tenths and rounded, so 1.5 reads 15. Any colour other than the two flash colours reads as
// red, the lamp's own.
std::string wash_look() {
    const rt::Light& l = *test::object_named("wash")->get<rt::Light>();
    std::string s = l.enabled ? "on " : "off ";
    s += l.color == rt::Color::white() ? "white" : l.color == rt::Color{1, 0.5f, 0, 1} ? "orange" : "red";
    s += " " + std::to_string(static_cast<int>(std::lround(l.intensity * 10)));
    return s;
}

TEST_F(WinShow, PyroBurstsRunDownTheLineAndBackWhileTheLightsFlashAndTheCrowdCheers) {
    ASSERT_TRUE(start());
    h.frames(1);
    // The checks right after this run before another frame, so the first burst, the first flash
    // and the blinders must all happen within the enabling call. The lamp reads 30 because its 1.5
    // is multiplied by flash_intensity 2.
    test::object_named("win")->set_active(true);
    EXPECT_TRUE(test::object_named("blinders")->active_self());
    EXPECT_EQ(bursts("pyro_1"), 1u);
    EXPECT_EQ(wash_look(), "on white 30");
    h.frames(1);
    EXPECT_EQ(test::object_named("crowd")->get<Crowd_Hype>()->figures_in(2), 1) << "the crowd goes wild";
    // Watching starts one frame into the show, so the colour changes at 0.1, 0.2 and 0.3 s are
    // seen at 90, 190 and 290 ms.
    EXPECT_EQ(test::watch(h, 0.35, wash_look),
              (test::Timeline{{0, "on white 30"}, {90, "on orange 30"}, {190, "on white 30"}, {290, "on orange 30"}}));
    h.seconds(0.7);  // 1.06 s in: bursts at 0 (1), 0.2 (2), 0.4 (3), 0.6 (2), 0.8 (1), 1.0 (2)
    EXPECT_EQ(bursts("pyro_1"), 2u);
    EXPECT_EQ(bursts("pyro_2"), 3u);
    EXPECT_EQ(bursts("pyro_3"), 1u);
    h.seconds(1.0);  // past its 2 s: as before the show
    EXPECT_EQ(wash_look(), "off red 15");
    EXPECT_FALSE(test::object_named("blinders")->active_self());
    EXPECT_FALSE(test::object_named("win")->get<Win_Show>()->is_showing());
    // Gives the cheer time to run out after the show itself is over.
    h.seconds(0.2);
    EXPECT_EQ(test::object_named("crowd")->get<Crowd_Hype>()->figures_in(0), 1) << "and calms down";
}

TEST_F(WinShow, LeavingMidShowPutsTheLightsBackAndShowingAgainStartsOver) {
    ASSERT_TRUE(start());
    test::object_named("win")->set_active(true);
    // Three bursts have gone off by now, at 0, 0.2 and 0.4 s, one from each effect.
    h.seconds(0.55);
    test::object_named("win")->set_active(false);
    EXPECT_EQ(wash_look(), "off red 15");
    EXPECT_FALSE(test::object_named("blinders")->active_self());
    const uint32_t fired = bursts("pyro_1") + bursts("pyro_2") + bursts("pyro_3");
    // Long enough for the bursts due at 0.6, 0.8 and 1.0 s, had the show run on while hidden.
    h.seconds(0.5);
    EXPECT_EQ(bursts("pyro_1") + bursts("pyro_2") + bursts("pyro_3"), fired) << "no more bursts";
    test::object_named("win")->set_active(true);
    // The second burst of pyro_1 proves the restart: carrying on along the line would have fired
    // pyro_2 next.
    EXPECT_EQ(bursts("pyro_1"), 2u) << "from the first again";
    EXPECT_EQ(wash_look(), "on white 30");
}

}  // namespace
