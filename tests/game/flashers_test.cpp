// Flashers: the two-phase cycle of each family member, what starts and restarts it, and the
// stage target's arrow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/fx/flasher.h"
#include "game/fx/flasher_canvas.h"
#include "game/fx/flasher_material.h"
#include "game/fx/flasher_material_regular.h"
#include "game/fx/flasher_material_skinnedmesh.h"
#include "runtime/object/scene_object.h"
#include "runtime/render/canvas.h"
#include "runtime/render/renderer.h"
#include "runtime/time/clock.h"
#include "tests/support/look_timeline.h"
#include "tests/support/test_engine.h"

namespace {

using test::Timeline;
using test::watch;

// Checks when flashers change their look, by sampling it frame by frame into a Timeline. Each
// entry holds the milliseconds since watch() began and the look from then on, so the first entry
// is at 0 and later ones are changes. The tests differ in what starts a cycle (enable or start),
// when a changed time is taken up, and whether a shared material or a copy is shown.
// Flasher_Material runs no cycle and changes only when called.
class Flashers : public ::testing::Test {
protected:
    // `objects` is spliced into the scene's JSON array, so it must be a comma-separated list of
    // objects without brackets. Times used in the tests should be multiples of 0.125 s.
    bool start(const std::string& objects, double fps = 8) {  // 0.125 s frames keep every time exact
        // The three materials have the same colour and are told apart by name only.
        for (const char* m : {"m1", "m2", "scene_look"})
            test::write_file(h.content().dir() / "materials" / (std::string(m) + ".json"), R"({"color": [1, 0, 0, 1]})");
        h.content().scene_text(0, "stage", R"({"objects": [)" + objects + "]}");
        return h.start(0, fps);
    }
    // Gives a name, not an identity: a renderer's own copy of m2 also reads "m2". Tests that care
    // compare the pointer with rt::load_material() as well. The object must exist and have a
    // renderer.
    static std::string material_of(const char* id) {
        const rt::MaterialRef m = test::object_named(id)->get<rt::Renderer>()->shared_material();
        return m ? m->name : "none";
    }
    test::EngineHarness h;
};

// --- Flasher ---

const char* const kTwoObjects = R"({"id": "one"}, {"id": "two"},
    {"id": "flasher", "behaviours": [{"type": "Flasher", "flash1": "one", "flash2": "two", "speed1": 0.5, "speed2": 0.25}]})";

// Both or neither object being active gets a look of its own, so a faulty hand-over between phases
// would add an entry to the timeline.
std::string objects_look() {
    const bool one = test::object_named("one")->active_self(), two = test::object_named("two")->active_self();
    return one && !two ? "1" : two && !one ? "2" : "both or neither";
}

TEST_F(Flashers, FlasherShowsFlash1ForSpeed1AndFlash2ForSpeed2) {
    ASSERT_TRUE(start(kTwoObjects));
    // One cycle lasts 0.5 + 0.25 = 0.75 s, so flash1 returns at 750, 1500 and 2250 ms.
    EXPECT_EQ(watch(h, 2.5, objects_look),
              (Timeline{{0, "1"}, {500, "2"}, {750, "1"}, {1250, "2"}, {1500, "1"}, {2000, "2"}, {2250, "1"}}));
}

TEST_F(Flashers, FlasherTakesAChangedSpeed2AtTheNextPhase2) {
    ASSERT_TRUE(start(kTwoObjects));
    h.seconds(0.625);  // in the first phase 2 (0.5 to 0.75)
    test::object_named("flasher")->get<Flasher>()->speed2 = 0.5f;
    // The running phase 2 keeps its old length and ends 125 ms later, at 0.75 s. Phase 1 then
    // takes 500 ms, and the next phase 2 lasts the new 500 ms, from 625 to 1125.
    EXPECT_EQ(watch(h, 1.5, objects_look), (Timeline{{0, "2"}, {125, "1"}, {625, "2"}, {1125, "1"}}));
}

TEST_F(Flashers, FlasherEnabledAgainBeginsAFreshCycleWithFlash1) {
    ASSERT_TRUE(start(kTwoObjects));
    auto* flasher = test::object_named("flasher")->get<Flasher>();
    // Stops in phase 2, so the "1" seen right after enabling again can only come from a new cycle,
    // not from a resumed one.
    h.seconds(0.625);
    flasher->set_enabled(false);
    EXPECT_EQ(watch(h, 1, objects_look), (Timeline{{0, "2"}})) << "a disabled flasher stands still";
    flasher->set_enabled(true);
    EXPECT_EQ(watch(h, 1, objects_look), (Timeline{{0, "1"}, {500, "2"}, {750, "1"}}));
}

// --- Flasher_Canvas ---

const char* const kTwoCanvases = R"({"id": "c1", "components": [{"type": "Canvas"}]},
    {"id": "c2", "components": [{"type": "Canvas"}]},
    {"id": "flasher", "behaviours": [{"type": "Flasher_Canvas", "flash_canvas_1": "c1", "flash_canvas_2": "c2", "speed1": 0.25}]})";

// Looks at the canvas component's enabled flag, since this flasher leaves the objects themselves
// active.
std::string canvas_look() {
    const bool one = test::object_named("c1")->get<rt::Canvas>()->enabled;
    const bool two = test::object_named("c2")->get<rt::Canvas>()->enabled;
    return one && !two ? "1" : two && !one ? "2" : "both or neither";
}

// Both phases last speed1, and the value is taken when the cycle begins. A change in mid-cycle
// waits for the next enable, unlike speed2 of Flasher, which is read at each phase 2.
TEST_F(Flashers, FlasherCanvasKeepsItsRhythmUntilEnabledAgain) {
    ASSERT_TRUE(start(kTwoCanvases));
    auto* flasher = test::object_named("flasher")->get<Flasher_Canvas>();
    // Phase 2 runs from 0.25 to 0.5 s, so 125 ms of it are left. The changes after that stay 250
    // ms apart although speed1 is now 0.5.
    h.seconds(0.375);
    flasher->speed1 = 0.5f;
    EXPECT_EQ(watch(h, 1, canvas_look), (Timeline{{0, "2"}, {125, "1"}, {375, "2"}, {625, "1"}, {875, "2"}}));
    flasher->set_enabled(false);
    flasher->set_enabled(true);
    EXPECT_EQ(watch(h, 2, canvas_look), (Timeline{{0, "1"}, {500, "2"}, {1000, "1"}, {1500, "2"}, {2000, "1"}}));
}

TEST_F(Flashers, FlasherCanvasWithoutCanvasesRunsHarmlessly) {
    ASSERT_TRUE(start(R"({"id": "flasher", "behaviours": [{"type": "Flasher_Canvas", "speed1": 0.25}]})"));
    // One second covers four phase changes, so both phases have met the unset canvases.
    h.seconds(1);
    EXPECT_TRUE(test::object_named("flasher")->get<Flasher_Canvas>()->is_running());
}

// --- Flasher_Material_Regular ---

const char* const kRegular = R"({"id": "mesh", "components": [{"type": "MeshRenderer", "materials": ["scene_look"]}],
    "behaviours": [{"type": "Flasher_Material_Regular", "material_1": "m1", "material_2": "m2", "flash_time": 0.25}]})";

// Unlike the skinned mesh variant, this one begins on start, in the first frame, so the scene's
// own material is still there straight after loading.
TEST_F(Flashers, RegularStartsOnStartOnceAndSwapsTheSharedMaterial) {
    ASSERT_TRUE(start(kRegular));
    EXPECT_EQ(material_of("mesh"), "scene_look") << "nothing before start";
    h.frames(1);  // start, at 0.125 s
    // A second cycle started at the first enable would show up as extra changes.
    EXPECT_EQ(watch(h, 1, [] { return material_of("mesh"); }),
              (Timeline{{0, "m1"}, {250, "m2"}, {500, "m1"}, {750, "m2"}, {1000, "m1"}}));
    // The renderer holds the very material that load_material() returns, not a copy of it.
    EXPECT_EQ(test::object_named("mesh")->get<rt::MeshRenderer>()->shared_material(), rt::load_material("m1"));
}

TEST_F(Flashers, RegularEnabledAgainStartsANewCycleInPhase1WithTheTimeOfStart) {
    ASSERT_TRUE(start(kRegular));
    rt::SceneObject* mesh = test::object_named("mesh");
    h.frames(1);
    h.seconds(0.375);  // in phase 2
    ASSERT_EQ(material_of("mesh"), "m2");
    // Start has already taken 0.25, so neither of the restarts below uses the 1.
    mesh->get<Flasher_Material_Regular>()->flash_time = 1;  // taken on start only
    // Switching the whole object off and on restarts in phase 1 with a full 250 ms. A resumed
    // cycle would first show the remaining 125 ms of m2, and a second cycle running beside the old
    // one would add changes.
    mesh->set_active(false);
    mesh->set_active(true);
    EXPECT_EQ(watch(h, 1, [] { return material_of("mesh"); }),
              (Timeline{{0, "m1"}, {250, "m2"}, {500, "m1"}, {750, "m2"}, {1000, "m1"}}));
    auto* regular = mesh->get<Flasher_Material_Regular>();
    regular->set_enabled(false);
    // The watch above ended just as m1 began. If the old rhythm ran on through this pause, m2
    // would come after 125 ms instead of 250.
    h.seconds(0.125);
    regular->set_enabled(true);
    EXPECT_EQ(watch(h, 0.5, [] { return material_of("mesh"); }), (Timeline{{0, "m1"}, {250, "m2"}, {500, "m1"}}));
}

// --- Flasher_Material_Skinnedmesh ---

TEST_F(Flashers, SkinnedmeshBlinksItsOwnMaterialOnlyAndTakesTheTimeAtEachEnable) {
    // Both renderers begin with m1, so a blink that altered the shared material would also show on
    // "other".
    ASSERT_TRUE(start(R"({"id": "skin", "components": [{"type": "SkinnedMeshRenderer", "materials": ["m1"]}],
        "behaviours": [{"type": "Flasher_Material_Skinnedmesh", "material_1": "m1", "material_2": "m2", "flash_time": 0.25}]},
        {"id": "other", "components": [{"type": "MeshRenderer", "materials": ["m1"]}]})"));
    // The cycle runs from the first enable, so no frame is needed before watching.
    EXPECT_EQ(watch(h, 0.75, [] { return material_of("skin"); }), (Timeline{{0, "m1"}, {250, "m2"}, {500, "m1"}, {750, "m2"}}));
    auto* skin = test::object_named("skin")->get<rt::SkinnedMeshRenderer>();
    EXPECT_NE(skin->shared_material(), rt::load_material("m2")) << "a copy, not the shared material";
    EXPECT_EQ(material_of("other"), "m1");
    EXPECT_EQ(rt::load_material("m1")->name, "m1");

    auto* flasher = test::object_named("skin")->get<Flasher_Material_Skinnedmesh>();
    // Has no effect until the behaviour is enabled again, which then reads the new 0.5.
    flasher->flash_time = 0.5f;
    flasher->set_enabled(false);
    flasher->set_enabled(true);
    EXPECT_EQ(watch(h, 1, [] { return material_of("skin"); }), (Timeline{{0, "m1"}, {500, "m2"}, {1000, "m1"}}));
}

// --- Flasher_Material, the arrow of a stage target ---

TEST_F(Flashers, ArrowHitTwiceThenResetShowsLitLitUnlit) {
    ASSERT_TRUE(start(R"({"id": "arrow", "components": [{"type": "MeshRenderer", "materials": ["scene_look"]}],
        "behaviours": [{"type": "Flasher_Material", "material_1": "m1", "material_2": "m2", "flash_time": 0.25}]})"));
    auto* arrow = test::object_named("arrow")->get<Flasher_Material>();
    h.seconds(1);
    EXPECT_EQ(material_of("arrow"), "scene_look") << "no cycle runs; the scene's look until the first reset";
    // The steps run in order on one arrow. Lighting it twice shows that the call sets a look and
    // does not toggle it, and the last step shows that it can be lit again after a reset.
    struct Step {
        void (Flasher_Material::*op)();
        const char* shows;
    } steps[] = {{&Flasher_Material::arrow_lite_up, "m2"},
                 {&Flasher_Material::arrow_lite_up, "m2"},
                 {&Flasher_Material::arrow_reset_setup, "m1"},
                 {&Flasher_Material::arrow_lite_up, "m2"}};
    for (const Step& s : steps) {
        (arrow->*s.op)();
        EXPECT_EQ(material_of("arrow"), s.shows);
        // Watches for four flash times of 0.25 s; a single entry means that no cycle was started
        // by the call.
        EXPECT_EQ(watch(h, 1, [] { return material_of("arrow"); }), (Timeline{{0, s.shows}})) << "steady";
    }
    EXPECT_EQ(test::object_named("arrow")->get<rt::Renderer>()->shared_material(), rt::load_material("m2"));
}

TEST_F(Flashers, AnArrowOnAnObjectNeverEnabledStillTakesItsLook) {
    // The arrow's object is inactive from the start, so its look must not depend on anything
    // prepared on enable or start.
    ASSERT_TRUE(start(R"({"id": "arrow", "active": false, "components": [{"type": "MeshRenderer", "materials": ["scene_look"]}],
        "behaviours": [{"type": "Flasher_Material", "material_1": "m1", "material_2": "m2"}]},
        {"id": "bare", "behaviours": [{"type": "Flasher_Material", "material_1": "m1", "material_2": "m2"}]})"));
    h.frames(1);
    auto* arrow = test::object_named("arrow")->get<Flasher_Material>();
    arrow->arrow_reset_setup();
    EXPECT_EQ(material_of("arrow"), "m1");
    auto* bare = test::object_named("bare")->get<Flasher_Material>();  // no renderer: nothing to show
    // Without a renderer both calls do nothing, and they do not add one. material_of() cannot be
    // used on this object because it needs a renderer.
    bare->arrow_lite_up();
    bare->arrow_reset_setup();
    EXPECT_EQ(test::object_named("bare")->get<rt::Renderer>(), nullptr);
}

}  // namespace
