// The stage targets: what a ball hit does on the first and on later hits, per kind of target.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/hit_reaction.h"
#include "runtime/physics/physics.h"
#include "runtime/render/renderer.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace {

using nlohmann::json;

// The tests here build a small stage as JSON text, run it in an engine harness and check what a
// hit changes. body() and target() describe single objects, stage() joins them with a controller
// and the managers, and start() writes the assets, loads the scene and runs one frame. After the
// first test, which lets the physics carry the ball to its target, the tests report contacts
// through hit(), which calls the target's reaction directly. They then read the looks, label, play
// counts and Score_Mgr, and step the engine themselves when a timed effect has to run out.
const char* const voices[] = {"voice_pa_1",  "voice_pa_2",   "voice_monitor_1", "voice_monitor_2", "voice_amp_1",
                              "voice_amp_2", "voice_bass",   "voice_drums",     "voice_guitar",    "voice_merch",
                              "voice_sound", "voice_sign_1", "voice_sign_2"};
// Kept apart from the voices because the call-out test expects one played voice per hit, while
// bell_1 and drums_2 may sound on the same hit.
const char* const one_shots[] = {"bell_1", "drums_1", "drums_2"};

// Gravity is off so that a body stays at rest until something pushes it. The tests rely on this
// when they compare velocities with exact zeros.
json body(const std::string& id, const std::string& tag, rt::Vec3 at) {
    return {{"id", id},
            {"tag", tag},
            {"transform", {{"position", {at.x, at.y, at.z}}}},
            {"components",
             {{{"type", "RigidBody"}, {"use_gravity", false}, {"continuous", true}},
              {{"type", "SphereCollider"}, {"radius", 0.1}}}}};
}

// A target of `kind` at `at`, with its two looks as children; `fields` adds to its Hit_Reaction.
std::vector<json> target(const std::string& id, const std::string& kind, rt::Vec3 at, json fields = json::object()) {
    // The kind is used as the JSON key itself, so it must be spelled exactly like the flag in
    // Hit_Reaction. The looks are found by id, with the suffixes that tests use again, as in
    // "pa_lit".
    json reaction = {{"type", "Hit_Reaction"}, {kind, true}, {"lit", id + "_lit"}, {"unlit", id + "_unlit"}};
    // Keys already present are overwritten and new ones added, so a test can change a default as
    // well as set an extra field such as bounce_strength.
    reaction.update(fields);
    return {{{"id", id},
             {"transform", {{"position", {at.x, at.y, at.z}}}},
             {"components", {{{"type", "BoxCollider"}, {"size", {1, 1, 0.2}}}}},
             {"behaviours", {reaction}}},
            {{"id", id + "_lit"}, {"parent", id}},
            {{"id", id + "_unlit"}, {"parent", id}}};
}

// The controller with its two labels, the audio and effect managers, the main ball at rest, a
// multiball ball, an untagged body, and the given targets.
std::string stage(const std::vector<json>& targets) {
    json objects = json::array();
    // The fields name other objects by id, and those objects may come later in the list, as both
    // labels and the ball do here.
    objects.push_back({{"id", "controller"},
                       {"tag", "mgr_gameplay"},
                       {"behaviours",
                        {{{"type", "Gameplay_Level_1"},
                          {"score_collectibles_remain", "count"},
                          {"object_hit_text", "hit_label"},
                          {"ball", "ball"}}}}});
    for (const char* id : {"count", "hit_label"})
        objects.push_back({{"id", id}, {"components", {{{"type", "TextLabel"}}}}});
    json audio = {{"type", "MM_AudioManager"}};
    // One string is both the manager's field and the id of the sound object, so
    // plays("voice_amp_1") reads the source behind the field of that name.
    for (const char* id : voices) audio[id] = id;
    for (const char* id : one_shots) audio[id] = id;
    objects.push_back({{"id", "audio"}, {"tag", "audiomanager"}, {"behaviours", {audio}}});
    // Each sound gets its own AudioSource, which keeps the play counts separate although they all
    // share one clip.
    auto sound = [&](const char* id) {
        objects.push_back(
            {{"id", id}, {"parent", "audio"}, {"components", {{{"type", "AudioSource"}, {"clip", "blip"}}}}});
    };
    for (const char* id : voices) sound(id);
    for (const char* id : one_shots) sound(id);
    objects.push_back({{"id", "vfx"},
                       {"tag", "vfxmanager"},
                       {"behaviours", {{{"type", "VFX_Manager"}, {"explosion_1", "explosion"}, {"_audiomanager", "audio"}}}}});
    objects.push_back({{"id", "explosion"}});
    // The three bodies stand 5 apart on the x axis, and most targets are placed at x = 10 or 12,
    // so nothing touches by chance and the contacts are those a test asks for.
    objects.push_back(body("ball", "ball", {0, 1, 0}));
    objects.push_back(body("extra", "multi_ball", {5, 1, 0}));
    objects.push_back(body("crate", "", {-5, 1, 0}));
    for (const json& o : targets) objects.push_back(o);
    return json{{"objects", objects}}.dump();
}

// Fixture with one harness and lookups by object id. The lookups are static and take no harness,
// so they serve a test that runs its own engine just as well.
class StageTargets : public flow_test::RecordTest {
protected:
    // Gives false when the harness does not start, so callers wrap it in ASSERT_TRUE. The clip and
    // material files are written first because the scene refers to them by name.
    bool start(test::EngineHarness& harness, const std::vector<json>& targets) {
        test::write_file(harness.content().dir() / "audio" / "blip.json", R"({"length": 100})");
        for (const char* m : {"arrow_scene", "arrow_off", "arrow_on"})
            test::write_file(harness.content().dir() / "materials" / (std::string(m) + ".json"),
                             R"({"color": [1, 1, 1, 1], "emission": [0, 0, 0, 1]})");
        harness.content().scene_text(0, "stage", stage(targets));
        if (!harness.start(0)) return false;
        // The targets take their resting scale on start, so a scale that a test sets after this
        // frame does not become the one restored after a pulse.
        harness.frames(1);  // every behaviour has started
        return true;
    }
    bool start(const std::vector<json>& targets) { return start(h, targets); }

    // Throws on an unknown id, so a misspelt name ends the test with a message instead of a null
    // dereference.
    static rt::SceneObject& obj(const std::string& id) {
        rt::SceneObject* o = test::object_named(id);
        if (!o) throw std::runtime_error("no object " + id);
        return *o;
    }
    static Gameplay_Level_1& controller() { return *obj("controller").get<Gameplay_Level_1>(); }
    static MM_AudioManager& audio() { return *obj("audio").get<MM_AudioManager>(); }
    static std::string label() { return obj("hit_label").get<rt::TextLabel>()->text; }
    // Counts add up from the start of the stage, so a second hit that plays nothing leaves the
    // number as it was.
    static uint32_t plays(const std::string& id) { return obj(id).get<rt::AudioSource>()->play_count(); }
    static bool active(const std::string& id) { return obj(id).active_self(); }
    static rt::Vec3 velocity(const std::string& id) { return obj(id).get<rt::RigidBody>()->velocity(); }
    // The physics reports `by` touching the target: the same entry the engine calls.
    static void hit(const std::string& target, const std::string& by = "ball") {
        // Only the two colliders are filled in and no body is moved, so any velocity seen
        // afterwards comes from the target's reaction and not from an impact.
        rt::Collision c;
        c.collider = obj(by).get<rt::Collider>();
        c.own_collider = obj(target).get<rt::Collider>();
        obj(target).get<Hit_Reaction>()->on_collision(c);
    }
    test::EngineHarness h;
};

TEST_F(StageTargets, ABallThrownAtATargetLightsNamesAndCountsIt) {
    ASSERT_TRUE(start(target("pa", "pa_l", {0, 1, 3})));
    // The box face is at z = 2.9 and the ball's radius is 0.1, so they meet when the ball's centre
    // is at 2.8, after about 0.56 s at speed 5. One second leaves time for the bounce.
    obj("ball").get<rt::RigidBody>()->set_velocity({0, 0, 5});
    h.seconds(1);
    EXPECT_TRUE(active("pa_lit"));
    EXPECT_FALSE(active("pa_unlit"));
    EXPECT_TRUE(controller().pa_l);
    // Despite its name, the number rises from 0 as targets are lit: one lit target gives 1.
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 1);
    EXPECT_EQ(obj("count").get<rt::TextLabel>()->text, "1");
    EXPECT_EQ(plays("voice_pa_1"), 1u);
    EXPECT_EQ(plays("bell_1"), 1u);
    // The explosion goes to the target's own position, not to the contact point on its front face.
    EXPECT_EQ(obj("explosion").world_position(), (rt::Vec3{0, 1, 3}));
    EXPECT_LT(velocity("ball").z, 0.0f);  // bounced back
}

TEST_F(StageTargets, OnlyTheFirstHitOfAnAttemptIsAnnouncedAndCounted) {
    ASSERT_TRUE(start(target("amp", "amp_l", {10, 1, 0}, {{"bounce_strength", {0, 0, 0}}})));
    // 1.5 differs from both the pulse size of 1.05 and the starting scale of 1, so the checks
    // below can tell which scale was used.
    obj("amp_lit").set_local_scale({1.5f, 1.5f, 1.5f});
    hit("amp");
    // The pulse is at its size at once and the lit look is shown.
    EXPECT_EQ(obj("amp_lit").local_scale(), (rt::Vec3{1.05f, 1.05f, 1.05f}));
    EXPECT_EQ(label(), "AMP");
    EXPECT_EQ(plays("bell_1"), 1u);
    EXPECT_EQ(plays("drums_2"), 1u);  // with the explosion
    EXPECT_EQ(plays("voice_amp_1"), 1u);
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 1);
    h.seconds(0.15);
    // Back to the scale the lit look had on start, not the one it had when hit.
    EXPECT_EQ(obj("amp_lit").local_scale(), (rt::Vec3{1, 1, 1}));

    // Long enough for the first name to be cleared, so an empty label after the second hit means
    // that no new name was written.
    h.seconds(1);
    EXPECT_EQ(label(), "");
    // Moving the explosion away and emptying the bass time makes the second hit's effects visible:
    // the explosion must stay at the origin, while the time must go from 0 to 2.
    obj("explosion").set_world_position({0, 0, 0});
    audio().bass_track_time = 0;
    hit("amp");
    EXPECT_EQ(label(), "");
    EXPECT_EQ(plays("bell_1"), 1u);
    // Unlike the bell and the call-out, this sound repeats on a later hit, even though the
    // explosion is not moved again.
    EXPECT_EQ(plays("drums_2"), 2u);
    EXPECT_EQ(plays("voice_amp_1"), 1u);
    EXPECT_EQ(obj("explosion").world_position(), (rt::Vec3{0, 0, 0}));
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 1);
    EXPECT_FLOAT_EQ(audio().bass_track_time, 2.0f);  // the stems are topped up on every hit
    EXPECT_EQ(obj("amp_lit").local_scale(), (rt::Vec3{1.05f, 1.05f, 1.05f}));
}

TEST_F(StageTargets, EachKindTopsUpItsStemsAndSpeaksItsOwnCallOut) {
    struct Row {
        const char* kind;
        const char* label;
        const char* voice;
        bool drums, bass, guitar, drums_1;
    };
    // Left-hand kinds feed the bass and right-hand kinds the guitar, with drums added for the PA
    // and monitors. Both tables feed all three stems; the signs feed none and play drums_1
    // instead.
    const Row rows[] = {
        {"pa_l", "P A", "voice_pa_1", true, true, false, false},
        {"pa_r", "P A", "voice_pa_2", true, false, true, false},
        {"monitor_l", "MONITOR", "voice_monitor_1", true, true, false, false},
        {"monitor_r", "MONITOR", "voice_monitor_2", true, false, true, false},
        {"amp_l", "AMP", "voice_amp_1", false, true, false, false},
        {"amp_r", "AMP", "voice_amp_2", false, false, true, false},
        {"musician_l", "BASS", "voice_bass", false, true, false, false},
        {"musician_m", "DRUMS", "voice_drums", true, false, false, false},
        {"musician_r", "GUITAR", "voice_guitar", false, false, true, false},
        {"merch_table", "MERCH", "voice_merch", true, true, true, false},
        {"sound_table", "SOUND", "voice_sound", true, true, true, false},
        {"merch_sign_l", "SIGN", "voice_sign_1", false, false, false, true},
        {"sound_sign_1", "SIGN", "voice_sign_2", false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // A new engine for each row starts the play counts and the controller's flags afresh, so
        // one row's hit cannot show up in the next.
        test::EngineHarness run;
        ASSERT_TRUE(start(run, target("t", row.kind, {10, 1, 0})));
        MM_AudioManager& a = audio();
        // Cleared after the start and read with no frame in between, so the values show what this
        // hit alone added.
        a.drums_track_time = a.bass_track_time = a.guitar_track_time = 0;
        hit("t");
        EXPECT_EQ(a.drums_track_time, row.drums ? 2.0f : 0.0f);
        EXPECT_EQ(a.bass_track_time, row.bass ? 2.0f : 0.0f);
        EXPECT_EQ(a.guitar_track_time, row.guitar ? 2.0f : 0.0f);
        EXPECT_EQ(plays("drums_1"), row.drums_1 ? 1u : 0u);
        EXPECT_EQ(label(), row.label);
        // Comparing with a std::string compares the text rather than the pointers. All voices are
        // checked, so a pa_r hit must play voice_pa_2 and leave voice_pa_1 silent.
        for (const char* voice : voices) EXPECT_EQ(plays(voice), voice == std::string(row.voice) ? 1u : 0u) << voice;
        const Gameplay_Level_1& c = controller();
        // Each flag adds 0 or 1, so a sum of 1 means that the hit marked one kind and no other.
        const int lit = c.pa_l + c.pa_r + c.monitor_l + c.monitor_r + c.amp_l + c.amp_r + c.musician_l +
                        c.musician_m + c.musician_r + c.merch_table + c.merch_sign_l + c.sound_table + c.sound_sign_1;
        EXPECT_EQ(lit, 1);
    }
}

TEST_F(StageTargets, AMultiballHitLightsTheTargetButBouncesTheMainBall) {
    ASSERT_TRUE(start(target("drum", "musician_m", {10, 1, 0})));
    hit("drum", "extra");
    EXPECT_TRUE(active("drum_lit"));
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 1);
    // The push is read a few frames after the hit, which gives it time to show in the ball's
    // velocity.
    h.frames(3);
    const rt::Vec3 v = velocity("ball");
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_GT(v.y, 0.0f);
    // Only the direction is checked, not the speed. The equality holds because no gravity pulls on
    // y after the push.
    EXPECT_FLOAT_EQ(v.z, -v.y);  // along (0, 2, -2)
    EXPECT_EQ(velocity("extra"), (rt::Vec3{0, 0, 0}));
}

TEST_F(StageTargets, AnyOtherObjectChangesNothing) {
    ASSERT_TRUE(start(target("sign", "merch_sign_l", {10, 1, 0})));
    hit("sign", "crate");
    // The same wait as in the multiball test, so a delayed push on the main ball would be seen
    // here too.
    h.frames(3);
    EXPECT_TRUE(active("sign_unlit"));
    EXPECT_FALSE(active("sign_lit"));
    EXPECT_FALSE(controller().merch_sign_l);
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 0);
    EXPECT_EQ(label(), "");
    // The counts are unsigned, so the sum is 0 only if none of the three sounds played.
    EXPECT_EQ(plays("bell_1") + plays("drums_1") + plays("drums_2"), 0u);
    EXPECT_EQ(velocity("ball"), (rt::Vec3{0, 0, 0}));
}

TEST_F(StageTargets, TheFirstTargetsLabelClearEmptiesTheSecondTargetsName) {
    std::vector<json> targets = target("left", "amp_l", {10, 1, 0});
    for (json& o : target("right", "amp_r", {12, 1, 0})) targets.push_back(o);
    ASSERT_TRUE(start(targets));
    obj("right").get<Hit_Reaction>()->musician_r = true;  // a target may be of two kinds: the later row names it
    hit("left");
    // The left target's clear falls due about 0.5 s after its hit. The right target is hit at 0.3
    // s, so its name is wiped after only about 0.2 s, well before a clear of its own would be due
    // at about 0.8 s.
    h.seconds(0.3);
    hit("right");
    EXPECT_EQ(label(), "GUITAR");
    // The right target is of two kinds but counts once: one for each target gives 2.
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 2);
    h.seconds(0.15);  // 0.45 s after the first name
    EXPECT_EQ(label(), "GUITAR");
    h.seconds(0.1);  // 0.55 s: the first target's clear has run
    EXPECT_EQ(label(), "");
}

TEST_F(StageTargets, AnOptimisedTargetKeepsBothLooksAndPulsesItsUnlitLook) {
    ASSERT_TRUE(start(target("merch", "merch_table", {10, 1, 0}, {{"optimized_lit_unlit", true}})));
    // Set after the start, so the unlit look has a scale of its own, 0.5, which the pulse replaces
    // and the restore does not bring back.
    obj("merch_unlit").set_local_scale({0.5f, 0.5f, 0.5f});
    hit("merch");
    EXPECT_TRUE(active("merch_lit"));
    EXPECT_TRUE(active("merch_unlit"));
    EXPECT_EQ(obj("merch_unlit").local_scale(), (rt::Vec3{1.05f, 1.05f, 1.05f}));
    EXPECT_EQ(obj("merch_lit").local_scale(), (rt::Vec3{1, 1, 1}));
    h.seconds(0.15);
    // Restored to the lit look's scale on start, although the unlit look was pulsed.
    EXPECT_EQ(obj("merch_unlit").local_scale(), (rt::Vec3{1, 1, 1}));

    // The reset hides the lit look again and clears the hit flag, so the next hit counts as a
    // first one.
    controller().level_reset();
    EXPECT_FALSE(active("merch_lit"));
    EXPECT_TRUE(active("merch_unlit"));
    EXPECT_FALSE(obj("merch").get<Hit_Reaction>()->has_been_hit_before);
    EXPECT_EQ(Score_Mgr::remaining_collectibles, 0);
}

TEST_F(StageTargets, TheArrowLightsOnEveryHitAndGoesOutOnReset) {
    std::vector<json> targets = target("desk", "sound_table", {10, 1, 0}, {{"arrow_flasher_script", "arrow"}});
    // The mesh begins with a third material, so finding arrow_off after the start shows that the
    // reset really replaced it.
    targets.push_back({{"id", "arrow"},
                       {"components", {{{"type", "MeshRenderer"}, {"materials", {"arrow_scene"}}}}},
                       {"behaviours", {{{"type", "Flasher_Material"}, {"material_1", "arrow_off"}, {"material_2", "arrow_on"}}}}});
    ASSERT_TRUE(start(targets));
    rt::MeshRenderer& arrow = *obj("arrow").get<rt::MeshRenderer>();
    EXPECT_EQ(arrow.shared_material()->name, "arrow_off");  // the controller's reset on start
    hit("desk");
    EXPECT_EQ(arrow.shared_material()->name, "arrow_on");
    // The arrow has no timed return: it is still lit after the second hit and goes dark when the
    // level is reset.
    h.seconds(1);
    hit("desk");
    EXPECT_EQ(arrow.shared_material()->name, "arrow_on");
    controller().level_reset();
    EXPECT_EQ(arrow.shared_material()->name, "arrow_off");
}

}  // namespace
