// The behaviour lifecycle: the order of callbacks on load, activation, enabling, destruction
// and unload, and weak references.
#include <gtest/gtest.h>

#include "tests/runtime/probe.h"
#include "tests/support/test_engine.h"

using nlohmann::json;
using test::journal;
using test::journal_of;
using test::Probe;

namespace {

// Null when the object or its probe is missing. Looks up the object's id, which may differ from
// the label in the journal: the object "child" can write as "c".
Probe* probe(const std::string& object_name) {
    rt::SceneObject* o = test::object_named(object_name);
    return o ? o->get<Probe>() : nullptr;
}

// Compares the journal that the probes write to with the exact sequence expected. The journal
// outlives a single test, so SetUp clears it, while gtest builds a new fixture, and with it a new
// engine harness, for each test.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { journal().clear(); }
    // Wraps the array as scene 0 and starts the engine on it. A test that needs a second scene
    // registers that one first.
    bool start_with(const std::string& objects_json) {
        h.content().scene_text(0, "fixture", "{\"objects\": " + objects_json + "}");
        return h.start(0);
    }
    test::EngineHarness h;
};

TEST_F(Lifecycle, LoadCreatesAndEnablesEverythingBeforeAnyStart) {
    ASSERT_TRUE(start_with(R"([
        {"id": "a", "behaviours": [{"type": "Probe", "label": "a"}, {"type": "Probe", "label": "a2"}]},
        {"id": "b", "parent": "a", "behaviours": [{"type": "Probe", "label": "b"}]},
        {"id": "c", "active": false, "behaviours": [{"type": "Probe", "label": "c"}]},
        {"id": "d", "behaviours": [{"type": "Probe", "label": "d", "enabled": false}]}
    ])"));
    // "c" is inactive and gets nothing at all, while "d" is active but disabled and so is created
    // without being enabled. No start appears, because loading runs no frame.
    EXPECT_EQ(journal_of(), "a:create a:enable a2:create a2:enable b:create b:enable d:create");
    journal().clear();
    h.frames(1);
    // All pending starts run before the first frame callback, so "a" can count on "b" having
    // started.
    EXPECT_EQ(journal_of(), "a:start a2:start b:start a:frame a2:frame b:frame");
    h.frames(1);
    EXPECT_EQ(probe("a")->frames, 2);
    EXPECT_EQ(probe("c")->frames, 0);
    EXPECT_EQ(probe("d")->frames, 0);
}

TEST_F(Lifecycle, ActivationWalksParentsBeforeChildrenAndSkipsInactiveBranches) {
    ASSERT_TRUE(start_with(R"([
        {"id": "p", "active": false, "behaviours": [{"type": "Probe", "label": "p"}]},
        {"id": "q", "parent": "p", "behaviours": [{"type": "Probe", "label": "q"}]},
        {"id": "r", "parent": "p", "active": false, "behaviours": [{"type": "Probe", "label": "r"}]},
        {"id": "s", "parent": "q", "behaviours": [{"type": "Probe", "label": "s"}]}
    ])"));
    h.frames(1);
    rt::SceneObject* p = test::object_named("p");
    // An inactive root keeps its whole branch uncreated, even after a frame has run.
    EXPECT_EQ(journal_of(), "");

    p->set_active(true);
    // "r" stays out because its own flag is off, and "s" follows "q" because a parent comes before
    // its child.
    EXPECT_EQ(journal_of(), "p:create p:enable q:create q:enable s:create s:enable");
    EXPECT_TRUE(test::object_named("s")->active_in_hierarchy());
    EXPECT_FALSE(test::object_named("r")->active_in_hierarchy());
    p->set_active(true);  // already set: nothing happens
    EXPECT_EQ(journal().size(), 6u);

    journal().clear();
    h.frames(1);
    EXPECT_EQ(journal_of(), "p:start q:start s:start p:frame q:frame s:frame");

    journal().clear();
    p->set_active(false);
    // Switching off also goes from parent to child, and nothing is destroyed.
    EXPECT_EQ(journal_of(), "p:disable q:disable s:disable");
    journal().clear();
    p->set_active(true);  // created once only: a re-activation only enables
    EXPECT_EQ(journal_of(), "p:enable q:enable s:enable");
}

TEST_F(Lifecycle, EnabledFromACallbackStartsBeforeItsOwnFirstFrameNotInsideTheCaller) {
    ASSERT_TRUE(start_with(R"([
        {"id": "x", "behaviours": [{"type": "Probe", "label": "x"}]},
        {"id": "y", "behaviours": [{"type": "Probe", "label": "y", "enabled": false}]}
    ])"));
    h.frames(1);
    Probe* x = probe("x");
    Probe* y = probe("y");
    // One frame has already run, so the count reads 2 on the first call of this hook, and "y" is
    // enabled just once.
    x->on_frame_do = [y](Probe& self) {
        if (self.frames == 2) {
            y->set_enabled(true);
            self.note("after-enable");
        }
    };
    journal().clear();
    h.frames(1);
    // The enable note comes first because it is written inside set_enabled. "y" gets neither start
    // nor frame in this round, although it stands after "x" in the scene.
    EXPECT_EQ(journal_of(), "y:enable x:after-enable");
    journal().clear();
    h.frames(1);
    EXPECT_EQ(journal_of(), "y:start y:frame");

    y->set_enabled(false);
    // Repeating the current state adds no note. The journal was last cleared before the previous
    // frame, so that frame's two notes are still at the front.
    y->set_enabled(false);
    y->set_enabled(true);
    EXPECT_EQ(journal_of("y:"), "y:start y:frame y:disable y:enable");  // started once only
}

TEST_F(Lifecycle, DestructionIsDeferredButTheObjectIsInactiveAtOnce) {
    ASSERT_TRUE(start_with(R"([
        {"id": "killer", "behaviours": [{"type": "Probe", "label": "k", "target": "victim"}]},
        {"id": "victim", "behaviours": [{"type": "Probe", "label": "v"}]},
        {"id": "child", "parent": "victim", "behaviours": [{"type": "Probe", "label": "c"}]},
        {"id": "never", "parent": "victim", "active": false, "behaviours": [{"type": "Probe", "label": "n"}]}
    ])"));
    h.frames(1);
    // Taken before the destruction so that they can be seen to turn empty afterwards.
    rt::Ref<rt::SceneObject> victim = test::object_named("victim");
    rt::Ref<Probe> child_probe = probe("child");
    bool seen_inactive = false, still_there = false;
    probe("killer")->on_frame_do = [&](Probe& self) {
        if (self.frames != 2) return;
        rt::destroy(*self.target);
        // Within the same callback the reference can still be followed, although the object
        // already counts as destroyed and inactive.
        seen_inactive = !self.target->active_in_hierarchy() && self.target->destroyed();
        still_there = static_cast<bool>(self.target);
        self.note("destroyed-it");
    };
    journal().clear();
    h.frames(1);
    EXPECT_TRUE(seen_inactive);
    EXPECT_TRUE(still_there);
    // Disabled at once, destroyed at the end of the frame; the never-created child gets nothing.
    EXPECT_EQ(journal_of(), "v:disable c:disable k:destroyed-it v:destroy c:destroy");
    // The child's probe goes with its parent, although only the parent was passed to destroy.
    EXPECT_FALSE(victim);
    EXPECT_FALSE(child_probe);
    EXPECT_EQ(test::object_named("never"), nullptr);
}

TEST_F(Lifecycle, UnloadDisablesAndDestroysTheOldScene) {
    h.content().scene_text(1, "other", R"({"objects": [{"id": "o", "behaviours": [{"type": "Probe", "label": "o"}]}]})");
    ASSERT_TRUE(start_with(R"([
        {"id": "a", "behaviours": [{"type": "Probe", "label": "a"}]},
        {"id": "b", "active": false, "behaviours": [{"type": "Probe", "label": "b"}]}
    ])"));
    h.frames(1);
    journal().clear();
    rt::scenes().load(1);
    h.frames(1);
    // The old scene is finished before the new one is created. "b" was never created, so it has
    // nothing to disable or destroy, and "o" has not started by the end of this frame.
    EXPECT_EQ(journal_of(), "a:disable a:destroy o:create o:enable");
}

TEST_F(Lifecycle, PartsAddedAtRunTimeJoinTheLifecycle) {
    ASSERT_TRUE(start_with(R"([{"id": "host"}, {"id": "off", "active": false}])"));
    h.frames(1);
    // On an active object, add() creates and enables the part before it returns, so both notes are
    // written while the label is still empty.
    Probe& live = test::object_named("host")->add<Probe>();
    live.label = "live";  // set after creation, so its first notes are unlabelled
    // On an inactive object nothing runs until activation, which leaves time to set the label.
    Probe& later = test::object_named("off")->add<Probe>();
    later.label = "later";
    EXPECT_EQ(journal_of(), ":create :enable");
    journal().clear();
    h.frames(1);
    EXPECT_EQ(journal_of(), "live:start live:frame");
    test::object_named("off")->set_active(true);
    EXPECT_EQ(journal_of("later"), "later:create later:enable");
}

TEST_F(Lifecycle, WeakReferencesReadEmptyOnceTheTargetIsGone) {
    ASSERT_TRUE(start_with(R"([{"id": "a", "behaviours": [{"type": "Probe", "label": "a"}]}])"));
    rt::Ref<rt::SceneObject> object = test::object_named("a");
    rt::Ref<Probe> behaviour = probe("a");
    rt::Ref<rt::Behaviour> as_base = behaviour;
    // Converting to the base type keeps the same target. Casting back to the right type finds it
    // again, and casting to an unrelated one gives an empty reference.
    EXPECT_EQ(as_base.get(), behaviour.get());
    EXPECT_EQ(rt::ref_cast<Probe>(as_base).get(), behaviour.get());
    EXPECT_FALSE(rt::ref_cast<test::Plain>(as_base));
    rt::destroy(*object);
    // Destruction waits for the end of the frame, so the references are checked only after one has
    // run.
    h.frames(1);
    EXPECT_FALSE(object);
    EXPECT_FALSE(behaviour);
    EXPECT_EQ(as_base.get(), nullptr);
    // A new object reusing the slot is not mistaken for the old one.
    rt::SceneObject& fresh = rt::world().create_object("fresh");
    EXPECT_FALSE(object);
    EXPECT_NE(object.get(), &fresh);
}

TEST(LifecycleDeath, UsingAnEmptyReferenceStopsWithAMessage) {
    rt::Ref<rt::SceneObject> empty;
    // EXPECT_DEATH runs the statement in a separate process and matches the text against its
    // stderr, so the test run itself goes on.
    EXPECT_DEATH((void)empty->name(), "empty reference");
}

TEST_F(Lifecycle, FindingSeesOnlyObjectsActiveInTheHierarchy) {
    ASSERT_TRUE(start_with(R"([
        {"id": "hidden_root", "active": false},
        {"id": "hidden", "parent": "hidden_root", "tag": "ball", "behaviours": [{"type": "Probe", "label": "h"}]},
        {"id": "shown", "tag": "ball", "behaviours": [{"type": "Probe", "label": "s"}, {"type": "Plain"}]},
        {"id": "leaf", "parent": "shown"}
    ])"));
    // "hidden" has the same tag and comes earlier in the scene, but its parent is inactive, so it
    // is passed over.
    EXPECT_EQ(rt::find_with_tag("ball"), test::object_named("shown"));
    EXPECT_EQ(rt::find_with_tag("nothing"), nullptr);
    EXPECT_EQ(rt::find_first<Probe>()->label, "s");
    EXPECT_EQ(rt::find_all<Probe>().size(), 1u);
    rt::SceneObject* leaf = test::object_named("leaf");
    // get() looks at the object itself, while get_in_parents() climbs to "shown".
    EXPECT_EQ(leaf->get<Probe>(), nullptr);
    EXPECT_EQ(leaf->get_in_parents<test::Plain>(), test::object_named("shown")->get<test::Plain>());
    test::object_named("hidden_root")->set_active(true);
    // Activating the root alone is enough, since the hidden child's own flag was on all along.
    EXPECT_EQ(rt::find_all<Probe>().size(), 2u);
    EXPECT_EQ(rt::find_with_tag("ball"), test::object_named("hidden"));  // first in scene order
}

TEST_F(Lifecycle, WorldTransformsFollowTheParentsAndReparentingKeepsThePose) {
    ASSERT_TRUE(start_with(R"([
        {"id": "parent", "transform": {"position": [1, 0, 0], "euler": [0, 90, 0], "scale": 2}},
        {"id": "child", "parent": "parent", "transform": {"position": [0, 0, 1]}}
    ])"));
    rt::SceneObject* child = test::object_named("child");
    // The local offset (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by the
    // parent's (1, 0, 0), which gives (3, 0, 0).
    rt::Vec3 p = child->world_position();
    // Turned 90 degrees about y, +z becomes +x; scaled by 2.
    EXPECT_NEAR(p.x, 3.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    rt::Vec3 f = child->forward();
    EXPECT_NEAR(f.x, 1.0f, 1e-5f);
    // Detaching folds the parent's transform into the child's local one: the position becomes 3
    // along x and the scale 1 times 2.
    child->set_parent(nullptr);
    rt::Vec3 q = child->world_position();
    EXPECT_NEAR(q.x, 3.0f, 1e-5f);
    EXPECT_NEAR(child->local_scale().x, 2.0f, 1e-5f);
    // With no parent left, world and local position are the same, so they can be compared exactly.
    child->set_world_position({5, 5, 5});
    EXPECT_EQ(child->local_position(), (rt::Vec3{5, 5, 5}));
}

}  // namespace
