// Scenes by build index: the three kinds of loading, kept objects, templates, resources.
#include <gtest/gtest.h>

#include "runtime/components/text_label.h"
#include "runtime/components/video_player.h"
#include "tests/runtime/probe.h"
#include "tests/support/test_engine.h"

using nlohmann::json;
using test::journal;
using test::journal_of;
using test::Probe;

namespace {

// Builds a scene of one object whose id and Probe label are the same text, so tests can look the
// object up and read its journal lines by one word. The label is pasted into the JSON unescaped,
// so it must not hold quotes or backslashes.
std::string one_probe(const std::string& label) {
    return R"({"objects": [{"id": ")" + label + R"(", "behaviours": [{"type": "Probe", "label": ")" + label + R"("}]}]})";
}

// SetUp registers scenes 0 to 2 but does not start the engine. Each test calls h.start(0) itself,
// which leaves room to add templates or clips, or to put another text in place of scene 0, before
// anything loads.
class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override {
        journal().clear();
        h.content().scene_text(0, "first", one_probe("first"));
        h.content().scene_text(1, "second", one_probe("second"));
        h.content().scene_text(2, "third", one_probe("third"));
    }
    // False covers both a missing object and one that is inactive. The one_probe scenes give no
    // name, only an id, so the lookup relies on the id serving as the name.
    bool running(const std::string& name) {
        rt::SceneObject* o = test::object_named(name);
        return o && o->active_in_hierarchy();
    }
    test::EngineHarness h;
};

TEST_F(SceneLoading, ReplacingTakesEffectAtTheEndOfTheFrame) {
    ASSERT_TRUE(h.start(0));
    h.frames(1);
    Probe* first = rt::find_first<Probe>();
    bool old_scene_still_there = false;
    // The hook captures locals by reference, so it may run only while this test body is alive. One
    // frame has passed already, and the count includes the current callback, so frames is 2 in the
    // very next frame.
    first->on_frame_do = [&](Probe& self) {
        if (self.frames != 2) return;
        rt::scenes().load(1);
        // Checked in the same callback, straight after load(): if the swap happened inside the
        // call, the object whose callback is running would be pulled out from under it.
        old_scene_still_there = running("first") && !running("second");
    };
    h.frames(1);
    EXPECT_TRUE(old_scene_still_there);
    EXPECT_FALSE(running("first"));
    EXPECT_TRUE(running("second"));
    ASSERT_EQ(rt::scenes().loaded().size(), 1u);
    EXPECT_EQ(rt::scenes().loaded()[0].build_index, 1);
    EXPECT_EQ(rt::scenes().loaded()[0].name, "second");
    // loaded() lists what is present now, while loaded_indices() is the history of loads, so index
    // 0 stays in it after its scene is gone.
    EXPECT_EQ(h.loaded_indices(), (std::vector<int>{0, 1}));
}

TEST_F(SceneLoading, BackgroundLoadsArePolledUntilDone) {
    ASSERT_TRUE(h.start(0));
    // The handle comes back before the load has happened, so a caller has to let frames run and
    // poll done().
    rt::LoadHandle added = rt::scenes().load(1, rt::LoadMode::background_add);
    EXPECT_FALSE(added->done());
    h.frames(1);
    EXPECT_TRUE(added->done());
    EXPECT_TRUE(running("first"));
    EXPECT_TRUE(running("second"));
    EXPECT_EQ(rt::scenes().loaded().size(), 2u);

    // Replacing clears every scene present, the one added above as well as the first.
    rt::LoadHandle replacing = rt::scenes().load(2, rt::LoadMode::background_replace);
    EXPECT_FALSE(replacing->done());
    h.frames(1);
    EXPECT_TRUE(replacing->done());
    EXPECT_FALSE(running("first"));
    EXPECT_FALSE(running("second"));
    EXPECT_TRUE(running("third"));
}

TEST_F(SceneLoading, AnAddedLoadAskedForBeforeAReplacingOneIsDropped) {
    ASSERT_TRUE(h.start(0));
    // Both added loads ask for scene 2, and only their place relative to load(1) differs. This one
    // was meant to join a scene that is about to go, so it must end as failed and not linger.
    rt::LoadHandle stale = rt::scenes().load(2, rt::LoadMode::background_add);
    rt::scenes().load(1);
    rt::LoadHandle fresh = rt::scenes().load(2, rt::LoadMode::background_add);
    h.frames(2);
    EXPECT_TRUE(stale->failed());
    EXPECT_FALSE(stale->done());
    EXPECT_TRUE(fresh->done());  // asked for after the replacing load: joins the new scene
    // Index 2 appears once, which shows that the dropped request loaded nothing, even for a
    // moment.
    EXPECT_EQ(h.loaded_indices(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(running("second"));
    EXPECT_TRUE(running("third"));
}

TEST_F(SceneLoading, KeptObjectsOutliveReplacingLoadsAndRunTimeObjectsDoNot) {
    ASSERT_TRUE(h.start(0));
    rt::SceneObject* first = test::object_named("first");
    rt::world().keep_across_loads(*first);
    // Keeping an object takes it out of its scene at once: scene() reads 0 with no frame run in
    // between.
    EXPECT_EQ(first->scene(), 0u);
    // A Ref tests false once its object has been destroyed, so it can be checked after the load
    // where a plain pointer could not.
    rt::Ref<rt::SceneObject> made = &rt::world().create_object("made at run time");
    rt::scenes().load(1);
    h.frames(2);
    EXPECT_TRUE(running("first"));
    EXPECT_TRUE(running("second"));
    // The filter is a prefix, and "first:d" matches both first:disable and first:destroy.
    EXPECT_EQ(journal_of("first:d"), "");  // never disabled or destroyed
    EXPECT_FALSE(made);                     // it belonged to the scene that was replaced
}

TEST_F(SceneLoading, UnknownBuildIndexIsAnErrorThatChangesNothing) {
    ASSERT_TRUE(h.start(0));
    rt::LogCapture log;
    // Only indices 0 to 2 are registered. A failed load does not also report done(), so a loop
    // that polls done() alone would not end here; failed() has to be tested too.
    rt::LoadHandle op = rt::scenes().load(42);
    h.frames(2);
    EXPECT_TRUE(op->failed());
    EXPECT_FALSE(op->done());
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "build index 42"));
    EXPECT_TRUE(running("first"));
}

TEST_F(SceneLoading, TemplatesAreInstancedWithOverridesAndScopedReferences) {
    // The target "bulb" is an id local to the template. The bulb names no parent, yet each copy is
    // expected to place it under its own lamp.
    h.content().prefab("lamp", json::parse(R"({"objects": [
        {"id": "lamp", "name": "Lamp", "tag": "lamp",
         "behaviours": [{"type": "Probe", "label": "lamp", "target": "bulb"}]},
        {"id": "bulb", "components": [{"type": "TextLabel", "id": "caption", "text": "off"}]}
    ]})"));
    // Overrides are keyed by object id, then by component id or type name, then by field:
    // "caption" is an id, "Probe" a type. The right copy has none, so it keeps the name "Lamp" and
    // the text "off".
    h.content().scene_text(0, "first", R"({"objects": [
        {"id": "left", "template": "lamp", "name": "Left Lamp", "transform": {"position": [-1, 0, 0]},
         "overrides": {"bulb": {"caption": {"text": "left"}}, "lamp": {"Probe": {"label": "left"}}}},
        {"id": "right", "template": "lamp", "transform": {"position": [1, 0, 0]}},
        {"id": "user", "behaviours": [{"type": "Probe", "label": "user", "target": "right/bulb"}]}
    ]})");
    ASSERT_TRUE(h.start(0));
    rt::SceneObject* left = test::object_named("Left Lamp");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->tag(), "lamp");
    EXPECT_EQ(left->world_position().x, -1.0f);
    Probe* left_probe = left->get<Probe>();
    EXPECT_EQ(left_probe->label, "left");
    // Each copy's reference points at its own bulb.
    ASSERT_TRUE(left_probe->target);
    EXPECT_EQ(left_probe->target->parent(), left);
    EXPECT_EQ(left_probe->target->get<rt::TextLabel>()->text, "left");
    rt::SceneObject* right = test::object_named("Lamp");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->get<Probe>()->target->get<rt::TextLabel>()->text, "off");
    // The left copy stands first in the scene, so the search meets its Probe before those of the
    // right copy and the user.
    EXPECT_EQ(rt::find_first<Probe>()->label, "left");
    // From outside, a copy's objects are named through the instance id.
    Probe* user = test::object_named("user")->get<Probe>();
    EXPECT_EQ(user->target.get(), right->get<Probe>()->target.get());
}

TEST_F(SceneLoading, SpawnedCopiesGoThroughTheLifecycleAndCanBeDestroyedLater) {
    h.content().prefab("spark", json::parse(R"({"objects": [
        {"id": "spark", "name": "Spark", "behaviours": [{"type": "Probe", "label": "spark"}]}
    ]})"));
    ASSERT_TRUE(h.start(0));
    h.frames(1);
    // Drops what the scene's own probe wrote while starting, so the whole journal can be compared
    // below.
    journal().clear();
    // Create and enable run inside spawn(), before it returns; start waits for the next frame. A
    // turn of 90 degrees about y takes forward from +z to +x.
    rt::SceneObject* copy = rt::spawn("spark", {1, 2, 3}, rt::from_euler_degrees({0, 90, 0}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Spark");
    EXPECT_EQ(copy->world_position(), (rt::Vec3{1, 2, 3}));
    EXPECT_NEAR(copy->forward().x, 1.0f, 1e-5f);
    EXPECT_EQ(journal_of(), "spark:create spark:enable");
    rt::Ref<rt::SceneObject> ref = copy;
    rt::destroy(*copy, 1.0f);
    // The delay is 1.0 s: after 0.9 s the copy must still live, and after 1.1 s it must be gone.
    // About 90 frames run in between, yet one spark:frame is expected, since a probe journals just
    // its first frame.
    h.seconds(0.9);
    EXPECT_TRUE(ref);
    h.seconds(0.2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(journal_of(), "spark:create spark:enable spark:start spark:frame spark:disable spark:destroy");

    rt::LogCapture log;
    EXPECT_EQ(rt::spawn("no_such_template", {}), nullptr);
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "no_such_template"));
}

TEST_F(SceneLoading, AssetsAreFoundByNameInsideTheContentFolderOnly) {
    h.content().video("intro", 2.5);
    ASSERT_TRUE(h.start(0));
    std::string error;
    auto clip = rt::resources().load<rt::VideoClip>("intro", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_DOUBLE_EQ(clip->length, 2.5);
    EXPECT_EQ(rt::resources().load<rt::VideoClip>("intro").get(), clip.get());  // loaded once
    // A path that climbs out, an absolute path, an absent clip and an empty name must each give a
    // null result and not open something else.
    for (const char* bad : {"../scenes/first", "/etc/passwd", "missing", ""}) {
        EXPECT_FALSE(rt::resources().load<rt::VideoClip>(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(SceneLoading, VideoPlayerPreparesOnALaterFrameAndPlaysOutItsLength) {
    h.content().video("intro", 1.0);
    h.content().scene_text(0, "first", R"({"objects": [
        {"id": "screen", "components": [{"type": "VideoPlayer", "clip": "intro"}]}
    ]})");
    ASSERT_TRUE(h.start(0));
    auto* player = test::object_named("screen")->get<rt::VideoPlayer>();
    player->prepare();
    // prepare() only makes the request. The player becomes ready during a later frame, so callers
    // must poll is_prepared().
    EXPECT_FALSE(player->is_prepared());
    h.frames(1);
    EXPECT_TRUE(player->is_prepared());
    player->play();
    EXPECT_TRUE(player->is_playing());
    h.seconds(0.5);
    EXPECT_TRUE(player->is_playing());
    // The tolerance of 0.02 s allows for a little under two frames at 90 a second.
    EXPECT_NEAR(player->time(), 0.5, 0.02);
    // 1.1 s in total, past the 1.0 s clip. It does not loop, so the player stops by itself.
    h.seconds(0.6);
    EXPECT_FALSE(player->is_playing());
    // stop() must take effect at once, with no frame run after play().
    player->play();
    player->stop();
    EXPECT_FALSE(player->is_playing());
}

}  // namespace
