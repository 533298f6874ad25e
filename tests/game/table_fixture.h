// Shared pieces of the full table's tests: the scene objects every table feature leans on (the
// audio manager with its sources, the effect manager, balls), and a headless engine on a test's
// own scene with the physics reports a feature reacts to.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "runtime/audio/audio_source.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/render/renderer.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/test_engine.h"

namespace table_test {

using nlohmann::json;

// The audio manager's one-shots and the voices the table's features speak.
inline const char* const table_sounds[] = {"drums_1", "drums_2", "bell_1", "bell_2", "win_1", "pinball_hit_1",
                                           "voice_multiball_lit", "voice_multiball", "voice_ramp", "voice_fans"};

// A free body at `at` (no gravity), a sphere of `radius`, tagged `tag`.
inline json body(const std::string& id, const std::string& tag, rt::Vec3 at, float radius = 0.1f) {
    return {{"id", id},
            {"tag", tag},
            {"transform", {{"position", {at.x, at.y, at.z}}}},
            {"components",
             {{{"type", "RigidBody"}, {"use_gravity", false}, {"continuous", true}},
              {{"type", "SphereCollider"}, {"radius", radius}}}}};
}

// The audio manager with every table sound, and the effect manager with its explosion.
inline void add_managers(json& objects) {
    json audio = {{"type", "MM_AudioManager"}};
    for (const char* id : table_sounds) audio[id] = id;
    objects.push_back({{"id", "audio"}, {"tag", "audiomanager"}, {"behaviours", {audio}}});
    for (const char* id : table_sounds)
        objects.push_back({{"id", id}, {"parent", "audio"}, {"components", {{{"type", "AudioSource"}, {"clip", "blip"}}}}});
    objects.push_back({{"id", "explosion"}, {"transform", {{"position", {0, -20, 0}}}}});
    objects.push_back({{"id", "vfx"},
                       {"tag", "vfxmanager"},
                       {"behaviours", {{{"type", "VFX_Manager"}, {"explosion_1", "explosion"}, {"_audiomanager", "audio"}}}}});
}

// A ramp `id` with its off and on groups and its two drop targets under it
// ("<id>_target_1", "<id>_target_2", with arrows "<target>_arrow_off" and "_arrow_on").
inline void add_ramp(json& objects, const std::string& id, float x) {
    objects.push_back({{"id", id}, {"behaviours", {{{"type", "Ramp"}, {"ramp_off_group", id + "_off"}, {"ramp_on_group", id + "_on"}}}}});
    objects.push_back({{"id", id + "_off"}, {"parent", id}});
    objects.push_back({{"id", id + "_on"}, {"parent", id}});
    for (int n : {1, 2}) {
        const std::string t = id + "_target_" + std::to_string(n);
        objects.push_back({{"id", t},
                           {"parent", id},
                           {"transform", {{"position", {x + static_cast<float>(n), 1, 3}}}},
                           {"components",
                            {{{"type", "BoxCollider"}, {"size", {0.5, 0.5, 0.1}}},
                             {{"type", "MeshRenderer"}, {"materials", {"plain"}}}}},
                           {"behaviours",
                            {{{"type", n == 1 ? "DropTarget_1" : "DropTarget_2"},
                              {"lit_material", "lit"},
                              {"arrow_unlit", t + "_arrow_off"},
                              {"arrow_lit", t + "_arrow_on"}}}}});
        objects.push_back({{"id", t + "_arrow_off"}, {"parent", id}});
        objects.push_back({{"id", t + "_arrow_on"}, {"parent", id}});
    }
}

// The fan mission "mission" with its light and its two drop targets ("mission_target_1", "_2").
inline void add_fan_mission(json& objects) {
    objects.push_back({{"id", "mission"}, {"behaviours", {{{"type", "Mission_Fans"}, {"lit", "mission_light"}}}}});
    objects.push_back({{"id", "mission_light"}, {"parent", "mission"}});
    for (int n : {1, 2}) {
        const std::string t = "mission_target_" + std::to_string(n);
        objects.push_back({{"id", t},
                           {"parent", "mission"},
                           {"transform", {{"position", {n * 2, 1, 3}}}},
                           {"components",
                            {{{"type", "BoxCollider"}, {"size", {0.5, 0.5, 0.1}}},
                             {{"type", "MeshRenderer"}, {"materials", {"plain"}}}}},
                           {"behaviours",
                            {{{"type", "Mission_Fans_Droptarget_" + std::to_string(n)},
                              {"lit_material", "lit"},
                              {"arrow_unlit", t + "_off"},
                              {"arrow_lit", t + "_on"}}}}});
        objects.push_back({{"id", t + "_off"}, {"parent", "mission"}});
        objects.push_back({{"id", t + "_on"}, {"parent", "mission"}});
    }
}

// `count` fans "fan_1" ... with their unhit looks, effects and bonus displays.
inline void add_fans(json& objects, int count) {
    for (int n = 1; n <= count; ++n) {
        const std::string f = "fan_" + std::to_string(n);
        objects.push_back({{"id", f},
                           {"transform", {{"position", {-n * 2, 0, 3}}}},
                           {"components", {{{"type", "CapsuleCollider"}, {"radius", 0.2}, {"height", 1}}}},
                           {"behaviours",
                            {{{"type", "Mission_Fans_FanHit"}, {"unhit", f + "_unhit"}, {"feedback_text", f + "_bonus"}, {"vfx", f + "_vfx"}}}}});
        objects.push_back({{"id", f + "_unhit"}, {"parent", f}});
        objects.push_back({{"id", f + "_vfx"}, {"parent", f}});
        objects.push_back({{"id", f + "_bonus"},
                           {"parent", f},
                           {"active", false},
                           {"components", {{{"type", "TextLabel"}}}},
                           {"behaviours", {{{"type", "FreeTime"}}}}});
    }
}

class TableTest : public flow_test::RecordTest {
protected:
    // Starts on a scene of `objects` plus the managers, then runs one frame so that every
    // behaviour has started.
    bool start(json objects) {
        add_managers(objects);
        test::write_file(h.content().dir() / "audio" / "blip.json", R"({"length": 100})");
        for (const char* m : {"plain", "shiny", "lit"})
            test::write_file(h.content().dir() / "materials" / (std::string(m) + ".json"), R"({"color": [1, 1, 1, 1]})");
        h.content().video("clip", 2.0);
        h.content().scene_text(0, "table", json{{"objects", objects}}.dump());
        if (!h.start(0)) return false;
        h.frames(1);
        return true;
    }

    static rt::SceneObject& obj(const std::string& id) {
        rt::SceneObject* o = test::object_named(id);
        if (!o) throw std::runtime_error("no object " + id);
        return *o;
    }
    template <class T>
    static T& part(const std::string& id) {
        T* t = obj(id).get<T>();
        if (!t) throw std::runtime_error("object " + id + " has no such part");
        return *t;
    }
    static bool active(const std::string& id) { return obj(id).active_self(); }
    static uint32_t plays(const std::string& id) { return part<rt::AudioSource>(id).play_count(); }
    static MM_AudioManager& audio() { return part<MM_AudioManager>("audio"); }
    static std::string material_of(const std::string& id) {
        const rt::MaterialRef m = part<rt::MeshRenderer>(id).shared_material();
        return m ? m->name : "none";
    }

    // The physics reports `by` touching `target`: the entry the engine calls, on every behaviour
    // of the target's object.
    static void hit(const std::string& target, const std::string& by = "ball") {
        rt::Collision c;
        c.collider = obj(by).get<rt::Collider>();
        c.own_collider = obj(target).get<rt::Collider>();
        for (const auto& p : obj(target).parts())
            if (rt::Behaviour* b = rt::as_behaviour(*p)) b->on_collision(c);
    }
    // The physics reports `by` entering the trigger `trigger`.
    static void enter(const std::string& trigger, const std::string& by = "ball") {
        rt::Collider& other = *obj(by).get<rt::Collider>();
        for (const auto& p : obj(trigger).parts())
            if (rt::Behaviour* b = rt::as_behaviour(*p)) b->on_trigger_enter(other);
    }

    // The "feature" lines of the event stream so far, as "feature object".
    std::vector<std::string> features() const {
        std::vector<std::string> out;
        for (const json& e : h.events())
            if (e.value("event", "") == "feature")
                out.push_back(e.value("feature", "") + " " + e.value("object", ""));
        return out;
    }

    test::EngineHarness h;
};

}  // namespace table_test
