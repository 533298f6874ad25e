// Stage managers: the musicians and the effect copies, the geysers, the venues.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/stage/light_manager.h"
#include "game/stage/manager_venues.h"
#include "game/stage/material_manager.h"
#include "game/stage/mgr_gameplay.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/render/canvas.h"
#include "runtime/render/particle_effect.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

// Live (not destroyed) objects named `name`.
std::vector<rt::SceneObject*> all_named(const std::string& name) {
    std::vector<rt::SceneObject*> out;
    rt::world().for_each_object([&](rt::SceneObject& o) {
        // A destroyed object may still turn up in this walk, so it is filtered out here. The
        // lifetime checks below count on that: an expired copy must drop out of the result at
        // once.
        if (!o.destroyed() && o.name() == name) out.push_back(&o);
    });
    return out;
}

// Fixture for small scenes written inline as JSON. Each test calls start() once with its own
// objects, then drives the managers directly and reads the outcome from the world. The harness is
// a member, so every test gets a fresh one.
class StageManagers : public ::testing::Test {
protected:
    // `objects` is a comma-separated run of JSON objects without the enclosing brackets. At the
    // default 10 fps one frame lasts 0.1 s, which the timing checks depend on. The prefabs and the
    // scene have to be registered before h.start() loads scene 0. The result must be asserted,
    // since nothing after a failed start would be meaningful.
    bool start(const std::string& objects, double fps = 10) {
        h.content().prefab("canvas_fullscreen", nlohmann::json::parse(R"({"objects": [
            {"id": "white_flash", "components": [{"type": "Canvas", "fullscreen": true}]}]})"));
        // Each prefab's root gets a name different from the prefab's own: "star_fx" yields an
        // object called "star_copy". Searching for that name therefore finds spawned copies and
        // nothing else.
        for (const char* fx : {"energy", "star", "bad", "final"})
            h.content().prefab(std::string(fx) + "_fx", nlohmann::json::parse(std::string(R"({"objects": [{"id": ")") + fx +
                                                                             R"(_copy", "components": [{"type": "ParticleEffect"}]}]})"));
        h.content().scene_text(0, "stage", R"({"objects": [)" + objects + "]}");
        return h.start(0, fps);
    }
    test::EngineHarness h;
};

// "here" is turned 90 degrees about y, so its forward is +x, while the head lies towards -z and
// slightly up. Keeping the two directions apart lets a test tell a copied rotation from one aimed
// at the head.
const char* const kGameplay = R"({"id": "drummer"}, {"id": "guitarist"}, {"id": "bassist"},
    {"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.6, 0]}},
    {"id": "here", "transform": {"position": [0, 1, 5], "euler": [0, 90, 0]}},
    {"id": "mgr", "behaviours": [{"type": "Mgr_Gameplay", "drummer": "drummer", "guitarist": "guitarist", "bassist": "bassist",
        "energy_fx": "energy_fx", "star_fx": "star_fx", "bad_fx": "bad_fx", "final_fx": "final_fx"}]})";

// One digit per musician in the order drummer, guitarist, bassist, so "101" means that only the
// guitarist is hidden. It reads each object's own active flag and needs all three objects in the
// scene.
std::string musicians() {
    std::string s;
    for (const char* id : {"drummer", "guitarist", "bassist"}) s += test::object_named(id)->active_self() ? '1' : '0';
    return s;
}

TEST_F(StageManagers, TheMusiciansStartHiddenAndAreShownOneByOne) {
    ASSERT_TRUE(start(kGameplay));
    auto* mgr = test::object_named("mgr")->get<Mgr_Gameplay>();
    EXPECT_EQ(musicians(), "000");
    // The steps run on the same manager and build on each other: showing one musician must leave
    // those already shown alone. The last step shows that a musician can come back after all were
    // turned off.
    struct Step {
        void (Mgr_Gameplay::*op)();
        const char* after;
    } steps[] = {{&Mgr_Gameplay::turn_on_bassist, "001"}, {&Mgr_Gameplay::turn_on_drummer, "101"},
                 {&Mgr_Gameplay::turn_on_guitarist, "111"}, {&Mgr_Gameplay::turn_all_off, "000"},
                 {&Mgr_Gameplay::turn_on_guitarist, "010"}};
    for (const Step& s : steps) {
        (mgr->*s.op)();
        EXPECT_EQ(musicians(), s.after);
    }
}

TEST_F(StageManagers, EveryEnableAddsOneHiddenFullScreenCanvas) {
    ASSERT_TRUE(start(kGameplay));
    h.frames(1);
    rt::SceneObject* mgr_object = test::object_named("mgr");
    auto* mgr = mgr_object->get<Mgr_Gameplay>();
    for (size_t enables = 1; enables <= 3; ++enables) {
        const std::vector<rt::SceneObject*> canvases = all_named("white_flash");
        // Canvases from earlier enables stay in the world, so the count grows by one each round. A
        // fatal check is used because back() below needs a non-empty list.
        ASSERT_EQ(canvases.size(), enables);
        for (rt::SceneObject* c : canvases) {
            EXPECT_FALSE(c->active_self());
            EXPECT_TRUE(c->get<rt::Canvas>()->fullscreen);
        }
        // This relies on the world visiting objects in the order they were created, which puts the
        // newest canvas last.
        EXPECT_EQ(mgr->white_canvas.get(), canvases.back()) << "the latest is held";
        // Both ways of re-enabling are covered: the first round toggles the behaviour alone, the
        // second toggles its whole object.
        if (enables == 1) {
            mgr->set_enabled(false);
            mgr->set_enabled(true);
        } else {
            mgr_object->set_active(false);
            mgr_object->set_active(true);
        }
        h.frames(1);
    }
}

TEST_F(StageManagers, EachEffectOperationSpawnsItsOwnCopyForExactlyOneSecond) {
    ASSERT_TRUE(start(kGameplay));
    h.frames(1);
    auto* mgr = test::object_named("mgr")->get<Mgr_Gameplay>();
    const rt::SceneObject& here = *test::object_named("here");
    struct Case {
        void (Mgr_Gameplay::*op)(const rt::SceneObject&);
        const char* copy;
    } cases[] = {{&Mgr_Gameplay::end_fx_activate, "energy_copy"},
                 {&Mgr_Gameplay::gem_fx_activate, "star_copy"},
                 {&Mgr_Gameplay::bad_fx_activate, "bad_copy"},
                 {&Mgr_Gameplay::reset_fx_activate, "final_copy"}};
    // Timeline of one case at 0.1 s a frame: the first copy spawns at 0 s and the second at 0.5 s.
    // Both exist at 0.9 s, the first is gone at 1.0 s, the second lasts through 1.4 s and is gone
    // at 1.5 s.
    for (const Case& c : cases) {
        (mgr->*c.op)(here);
        ASSERT_EQ(all_named(c.copy).size(), 1u) << c.copy;
        rt::SceneObject* first = all_named(c.copy)[0];
        EXPECT_EQ(first->world_position(), here.world_position()) << c.copy;
        // This also needs the copies of the previous case to be gone, which the final check of
        // each round ensures.
        for (const char* other : {"energy_copy", "star_copy", "bad_copy", "final_copy"}) {
            if (std::string(other) == c.copy) continue;
            EXPECT_TRUE(all_named(other).empty()) << c.copy << " made " << other;
        }
        h.seconds(0.5);
        (mgr->*c.op)(here);  // a second copy of its own
        EXPECT_EQ(all_named(c.copy).size(), 2u) << c.copy;
        h.seconds(0.4);
        EXPECT_EQ(all_named(c.copy).size(), 2u) << c.copy << " at 0.9 s";
        h.frames(1);
        EXPECT_EQ(all_named(c.copy).size(), 1u) << c.copy << " at 1 s";
        h.seconds(0.4);
        EXPECT_EQ(all_named(c.copy).size(), 1u) << c.copy << " at 1.4 s";
        h.frames(1);
        EXPECT_TRUE(all_named(c.copy).empty()) << c.copy << " at 1.5 s";
    }
}

TEST_F(StageManagers, OnlyTheResetEffectTurnsToFaceThePlayer) {
    ASSERT_TRUE(start(kGameplay));
    h.frames(1);
    auto* mgr = test::object_named("mgr")->get<Mgr_Gameplay>();
    const rt::SceneObject& here = *test::object_named("here");
    mgr->reset_fx_activate(here);
    mgr->gem_fx_activate(here);
    // The difference is (0, 0.6, -5), about (0, 0.119, -0.993) once normalized. The upward tilt
    // counts too, so turning about the vertical axis alone would not match.
    const rt::Vec3 to_head = rt::normalize(rt::Vec3{0, 1.6f, 0} - rt::Vec3{0, 1, 5});
    test::expect_near(all_named("final_copy")[0]->forward(), to_head);
    test::expect_near(all_named("star_copy")[0]->forward(), here.forward());
    // The object passed in only supplies a pose; spawning must not turn it.
    test::expect_near(here.forward(), rt::Vec3{1, 0, 0});
}

TEST_F(StageManagers, AnEffectWithoutATemplateOrAHeadIsSkipped) {
    // The prefabs for the other effects are still registered, but this manager names only final_fx
    // and has no musicians. The calls below must cope with those unset references.
    ASSERT_TRUE(start(R"({"id": "here", "transform": {"position": [1, 2, 3]}},
        {"id": "mgr", "behaviours": [{"type": "Mgr_Gameplay", "final_fx": "final_fx"}]})"));
    h.frames(1);
    auto* mgr = test::object_named("mgr")->get<Mgr_Gameplay>();
    const rt::SceneObject& here = *test::object_named("here");
    mgr->turn_all_off();
    mgr->turn_on_drummer();
    mgr->gem_fx_activate(here);
    mgr->end_fx_activate(here);
    mgr->bad_fx_activate(here);
    EXPECT_TRUE(all_named("star_copy").empty());
    mgr->reset_fx_activate(here);  // no head camera: keeps the given rotation
    ASSERT_EQ(all_named("final_copy").size(), 1u);
    // "here" has no rotation in this scene, so its forward is the default +z.
    test::expect_near(all_named("final_copy")[0]->forward(), rt::Vec3{0, 0, 1});
}

TEST_F(StageManagers, GeysersAllOnPlaysBothGeysers) {
    ASSERT_TRUE(start(R"({"id": "g1", "components": [{"type": "ParticleEffect", "duration": 2}]},
        {"id": "g2", "components": [{"type": "ParticleEffect", "duration": 2}]},
        {"id": "lights", "behaviours": [{"type": "LightManager", "geyser_01": "g1", "geyser_02": "g2"}]},
        {"id": "half", "behaviours": [{"type": "LightManager", "geyser_02": "g2"}]})"));
    h.frames(1);
    EXPECT_FALSE(test::object_named("g1")->get<rt::ParticleEffect>()->is_playing());
    test::object_named("lights")->get<LightManager>()->Geysers_All_On();
    for (const char* g : {"g1", "g2"}) {
        EXPECT_TRUE(test::object_named(g)->get<rt::ParticleEffect>()->is_playing()) << g;
        EXPECT_EQ(test::object_named(g)->get<rt::ParticleEffect>()->play_count(), 1u) << g;
    }
    // With only the second geyser assigned, the call must skip the empty slot. g2 is still playing
    // from the first call, yet its count rises to 2, so a repeated play counts again.
    test::object_named("half")->get<LightManager>()->Geysers_All_On();
    EXPECT_EQ(test::object_named("g2")->get<rt::ParticleEffect>()->play_count(), 2u);
    EXPECT_EQ(test::object_named("g1")->get<rt::ParticleEffect>()->play_count(), 1u);
}

TEST_F(StageManagers, TheMaterialManagerHoldsTheBlackMaterial) {
    // The file has to exist before start(), because the scene refers to the material by name.
    test::write_file(h.content().dir() / "materials" / "black.json", R"({"color": [0, 0, 0, 1]})");
    ASSERT_TRUE(start(R"({"id": "materials", "tag": "mgr_material", "behaviours": [{"type": "Material_Manager", "black": "black"}]})"));
    EXPECT_EQ(test::object_named("materials")->get<Material_Manager>()->black, rt::load_material("black"));
}

// --- Venues ---

std::string venues() {
    std::string s;
    for (const char* id : {"v1", "v2", "v3"}) s += test::object_named(id)->active_self() ? '1' : '0';
    return s;
}
// Same digit order as venues(), but read from the manager's own flags, so the two strings can be
// compared to see whether flags and objects agree.
std::string venue_flags(const Manager_Venues& m) {
    return std::string() + (m.venue_01_isactive ? '1' : '0') + (m.venue_02_isactive ? '1' : '0') +
           (m.venue_03_isactive ? '1' : '0');
}

TEST_F(StageManagers, VenueChangeStepsThroughTheThreeVenuesAndBack) {
    // The scene starts with the reverse of the expected state, v1 hidden and the others shown, so
    // "100" can only come from the manager setting all three.
    ASSERT_TRUE(start(R"({"id": "v1", "active": false}, {"id": "v2"}, {"id": "v3"},
        {"id": "venues", "behaviours": [{"type": "Manager_Venues", "venue_01": "v1", "venue_02": "v2", "venue_03": "v3"}]})"));
    auto* m = test::object_named("venues")->get<Manager_Venues>();
    h.frames(1);  // start
    EXPECT_EQ(venues(), "100");
    EXPECT_EQ(venue_flags(*m), "100");
    // The third change wraps from the last venue to the first, and the fourth shows that stepping
    // goes on normally after the wrap.
    for (const char* expected : {"010", "001", "100", "010"}) {
        m->Venue_change();
        EXPECT_EQ(venues(), expected);
        EXPECT_EQ(venue_flags(*m), expected);
    }
    // None shown: nothing to step from.
    m->venue_01_isactive = m->venue_02_isactive = m->venue_03_isactive = false;
    m->Venue_change();
    // The flags, not the objects, decide the step: v2 is still shown from the loop, but with every
    // flag cleared the call changes neither.
    EXPECT_EQ(venues(), "010");
    EXPECT_EQ(venue_flags(*m), "000");
}

}  // namespace
