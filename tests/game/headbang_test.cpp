// Headbanging: the head mount swinging into the trigger volume on the rig that follows the head
// counts one headbang; the counter shows, saves, flashes, unlocks and asks for a sync. On small
// fixture scenes, and on the shipped home scene and stage with the head driven by a script, a
// recording of it, and the desktop's nod key.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/autoplay/autoplay_bot.h"
#include "game/core/score_mgr.h"
#include "game/headbang/head_bang.h"
#include "game/progress/ui_unlocks.h"
#include "runtime/app/engine.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"
#include "runtime/storage/key_value_store.h"
#include "runtime/vr/desktop_vr.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/game/flow_fixture.h"
#include "runtime/online/scripted_stats.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr float degrees = 3.14159265358979f / 180.0f;

// The head, the head mount riding on an object that follows it, the trigger's rig, the counter
// with its label and effect, and the unlocks panel; as the shipped scenes build them.
json headbang_scene(bool with_link = false) {
    json objects = json::array();
    objects.push_back({{"id", "rig"}});
    objects.push_back({{"id", "head"}, {"tag", "MainCamera"}, {"parent", "rig"},
                       {"transform", {{"position", {0, 1.7, 0}}}}});
    objects.push_back({{"id", "follower"}, {"behaviours", {{{"type", "Transform_Linked_To_Object"}}}}});
    objects.push_back({{"id", "mount"},
                       {"tag", "collide_headmount"},
                       {"parent", "follower"},
                       {"transform", {{"position", {0, 0, 0.15}}}},
                       {"components",
                        {{{"type", "RigidBody"}, {"is_kinematic", true}, {"use_gravity", false}},
                         {{"type", "SphereCollider"}, {"radius", 0.03}, {"is_trigger", true}}}}});
    objects.push_back({{"id", "trigger_rig"}});
    objects.push_back({{"id", "trigger"},
                       {"parent", "trigger_rig"},
                       {"components",
                        {{{"type", "BoxCollider"}, {"center", {0, -0.24, 0}}, {"size", {0.6, 0.32, 0.6}}, {"is_trigger", true}}}},
                       {"behaviours", {{{"type", "Headbang_Trigger"}, {"_headbang", "counter"}}}}});
    objects.push_back({{"id", "counter"},
                       {"components", {{{"type", "TextLabel"}, {"text", ""}, {"color", {1, 0.5, 0, 1}}}}},
                       {"behaviours",
                        {{{"type", "HeadBang"}, {"headbang_text_value", "counter"}, {"vfx", "glow"}, {"_uiunlocks", "unlocks"}}}}});
    objects.push_back({{"id", "glow"}});
    json unlocks = {{"type", "UI_Unlocks"}};
    for (int i = 1; i <= 8; ++i) {
        for (const char* state : {"unlit", "lit"}) {
            const std::string id = "tile_" + std::to_string(i) + "_" + state;
            unlocks["panel_" + std::to_string(i) + "_" + state] = id;
            objects.push_back({{"id", id}});
        }
    }
    objects.push_back({{"id", "unlocks"}, {"tag", "unlocks"}, {"behaviours", {unlocks}}});
    if (with_link) objects.push_back({{"id", "link"}, {"tag", "skyboard"}, {"behaviours", {{{"type", "SkyboardLogin"}}}}});
    return {{"objects", objects}};
}

// The head pitched down by `pitch` degrees (a nod), then turned by `yaw` about the vertical.
rt::Quat head_turn(float pitch, float yaw = 0, float roll = 0) {
    return rt::normalize(rt::angle_axis(yaw * degrees, {0, 1, 0}) * rt::angle_axis(pitch * degrees, {1, 0, 0}) *
                         rt::angle_axis(roll * degrees, {0, 0, 1}));
}

void set_head(rt::ScriptedVr& script, rt::Quat rotation) {
    script.next.head.rotation = rotation;
    script.next.centre_eye_rotation = rotation;
}

// One nod of `depth` degrees over `seconds`, half a sine wave, frame by frame; `step` runs one
// frame after the head is set.
template <class Step>
void nod(rt::ScriptedVr& script, float depth, float seconds, Step step, float yaw = 0) {
    const int frames = static_cast<int>(std::lround(seconds * 90));
    for (int f = 1; f <= frames; ++f) {
        set_head(script, head_turn(depth * std::sin(3.14159265f * static_cast<float>(f) / static_cast<float>(frames)), yaw));
        step();
    }
    set_head(script, head_turn(0, yaw));
    step();
}

class Headbang : public flow_test::RecordTest {
protected:
    void start(bool with_link = false) {
        h.content().scene(0, "headbang", headbang_scene(with_link));
        ASSERT_TRUE(h.start(0));
        h.frames(2);
    }
    rt::ScriptedVr& script() { return *h.input(); }
    void frame() { h.frames(1); }
    const std::string& label() { return test::object_named("counter")->get<rt::TextLabel>()->text; }
    bool shown(const char* id) { return test::object_named(id)->active_self(); }
    test::EngineHarness h;
};

TEST_F(Headbang, ANodDeepEnoughCountsOnceAndOnlyTheHeadMountCounts) {
    start();
    EXPECT_EQ(label(), "0");
    struct Case {
        const char* what;
        float depth;
        float yaw;  // the player faces this way while nodding
        int counted;
    } cases[] = {{"a deep nod", 40, 0, 1},      {"the desktop's nod", 25, 0, 1},
                 {"a shallow nod", 12, 0, 0},   {"a nod facing left", 40, -90, 1},
                 {"a nod facing back", 45, 180, 1}, {"a look up", -40, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t before = Score_Mgr::headbangs;
        nod(script(), c.depth, 0.4f, [&] { frame(); }, c.yaw);
        h.frames(3);
        EXPECT_EQ(Score_Mgr::headbangs - before, c.counted);
    }
    // Turning the head round, or tilting it sideways, swings the mount around at eye level.
    const int32_t before = Score_Mgr::headbangs;
    for (int f = 0; f <= 180; ++f) {
        set_head(script(), head_turn(0, static_cast<float>(f) * 2));
        frame();
    }
    for (int f = 0; f <= 90; ++f) {
        set_head(script(), head_turn(0, 0, static_cast<float>(f % 60) - 30));
        frame();
    }
    EXPECT_EQ(Score_Mgr::headbangs, before);
    EXPECT_EQ(label(), std::to_string(Score_Mgr::headbangs));
}

TEST_F(Headbang, AHeadHeldDownCountsOnceAndEveryReturnCountsAgain) {
    start();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        set_head(script(), head_turn(60));
        h.seconds(2);  // looking at the floor
        EXPECT_EQ(Score_Mgr::headbangs, round);
        set_head(script(), head_turn(0));
        h.seconds(0.5);
        EXPECT_EQ(Score_Mgr::headbangs, round);
    }
}

TEST_F(Headbang, OnlyTheHeadMountCountsAndOnlyWithACounterSet) {
    json scene = headbang_scene();
    // A ball and an untagged body fly down through the trigger volume.
    for (const char* tag : {"ball", ""})
        scene["objects"].push_back({{"id", std::string("body_") + tag},
                                    {"tag", tag},
                                    {"transform", {{"position", {0, 1.55, 0}}}},
                                    {"components",
                                     {{{"type", "RigidBody"}, {"velocity", {0, -1, 0}}, {"use_gravity", false}},
                                      {{"type", "SphereCollider"}, {"radius", 0.05}}}}});
    // A second trigger on the same rig with no counter set.
    scene["objects"].push_back({{"id", "mute"},
                                {"parent", "trigger_rig"},
                                {"components", {{{"type", "BoxCollider"}, {"center", {0, -0.24, 0}}, {"size", {0.6, 0.32, 0.6}}, {"is_trigger", true}}}},
                                {"behaviours", {{{"type", "Headbang_Trigger"}}}}});
    h.content().scene(0, "headbang", scene);
    ASSERT_TRUE(h.start(0));
    h.seconds(1);
    EXPECT_LT(test::object_named("body_ball")->world_position().y, 1.0f) << "the ball went through";
    EXPECT_EQ(Score_Mgr::headbangs, 0);
    nod(script(), 40, 0.4f, [&] { frame(); });
    EXPECT_EQ(Score_Mgr::headbangs, 1) << "the counter hears one trigger, not both";
}

TEST_F(Headbang, WithoutAHeadMountTheRigStaysAndNothingCounts) {
    json scene = headbang_scene();
    for (json& o : scene["objects"])
        if (o["id"] == "mount") o["tag"] = "";
    scene["objects"][4]["transform"] = {{"position", {1, 2, 3}}};  // the trigger's rig
    h.content().scene(0, "headbang", scene);
    ASSERT_TRUE(h.start(0));
    nod(script(), 40, 0.4f, [&] { frame(); });
    EXPECT_EQ(test::object_named("trigger_rig")->world_position(), (rt::Vec3{1, 2, 3}));
    EXPECT_EQ(Score_Mgr::headbangs, 0);
}

TEST_F(Headbang, TheRigFollowsTheHeadsPositionButKeepsItsTurn) {
    start();
    script().next.head.position = {0.4f, -0.3f, 0.2f};  // crouching forward and to the side
    set_head(script(), head_turn(5, 70));
    h.frames(2);
    const rt::SceneObject& rig = *test::object_named("trigger_rig");
    test::expect_near(rig.world_position(), test::object_named("head")->world_position());
    EXPECT_EQ(rig.world_rotation(), rt::Quat{});
    EXPECT_EQ(Score_Mgr::headbangs, 0) << "moving the head is no nod";
    nod(script(), 40, 0.4f, [&] { frame(); }, 70);
    EXPECT_EQ(Score_Mgr::headbangs, 1);
}

TEST_F(Headbang, EachHeadbangIsShownSavedToldAndFlashed) {
    start();
    HeadBang& counter = *test::object_named("counter")->get<HeadBang>();
    rt::TextLabel& text = *test::object_named("counter")->get<rt::TextLabel>();
    const rt::SceneObject& glow = *test::object_named("glow");
    EXPECT_FALSE(glow.active_self()) << "hidden on creation";
    EXPECT_FALSE(rt::store().has("headbangs")) << "nothing saved before the first headbang";
    for (int n = 1; n <= 3; ++n) {
        nod(script(), 40, 0.4f, [&] { frame(); });
        EXPECT_EQ(text.text, std::to_string(n));
        EXPECT_EQ(rt::store().get("headbangs"), n) << "saved at once";
    }
    std::vector<int> told;
    for (const json& e : h.events())
        if (e["event"] == "headbang") told.push_back(e["total"].get<int>());
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));

    // The effect: shown and the label white for 0.1 s, then back as the scene had it.
    counter.headbang_hit();
    EXPECT_TRUE(glow.active_self());
    EXPECT_EQ(text.color, rt::Color::white());
    h.seconds(0.05);
    counter.headbang_hit();  // a second one 0.05 s later
    h.seconds(0.06);         // 0.11 s after the first: its end hides the effect
    EXPECT_FALSE(glow.active_self());
    EXPECT_EQ(text.color, (rt::Color{1, 0.5f, 0, 1}));
    test::object_named("glow")->set_active(true);
    h.seconds(0.05);  // 0.16 s: the second's end does the same again
    EXPECT_FALSE(glow.active_self());
    EXPECT_EQ(text.text, "5");
}

TEST_F(Headbang, TheHundredthHeadbangLightsTile7OnceARun) {
    struct Case {
        const char* what;
        int32_t saved;
        bool lit_at_start;
    } cases[] = {{"99 saved", 99, false}, {"100 saved", 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flow_test::record_at_process_start.restore();
        test::EngineHarness run;
        run.content().scene(0, "headbang", headbang_scene());
        ASSERT_TRUE(run.start(0));
        rt::store().set("headbangs", c.saved);
        rt::scenes().load(0);  // the scene again, so the counter loads the total
        run.frames(2);
        rt::TextLabel& text = *test::object_named("counter")->get<rt::TextLabel>();
        EXPECT_EQ(text.text, std::to_string(c.saved));
        EXPECT_EQ(test::object_named("tile_7_lit")->active_self(), c.lit_at_start);
        EXPECT_FALSE(Score_Mgr::headbang_100_completed) << "the flag is not saved";
        rt::ScriptedVr& vr = *run.input();
        nod(vr, 40, 0.4f, [&] { run.frames(1); });
        EXPECT_EQ(text.text, std::to_string(c.saved + 1));
        EXPECT_TRUE(Score_Mgr::headbang_100_completed == (c.saved + 1 >= 100));
        EXPECT_TRUE(test::object_named("tile_7_lit")->active_self());
        EXPECT_FALSE(test::object_named("tile_7_unlit")->active_self());
        EXPECT_EQ(rt::store().get("headbangs"), c.saved + 1);
    }
}

TEST_F(Headbang, EveryFifthHeadbangOfACounterAsksTheStatisticsLinkOnce) {
    struct Case {
        int headbangs, syncs, count_after;
    } cases[] = {{4, 0, 4}, {5, 1, 0}, {9, 1, 4}, {10, 2, 0}};
    for (bool with_link : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.headbangs << " headbangs, link " << with_link);
            flow_test::record_at_process_start.restore();
            test::EngineHarness run;
            // A service that never answers: each sync the counter asks for is one call sent.
            auto service = std::make_unique<rt::ScriptedStatsTransport>();
            service->hold = true;
            const rt::ScriptedStatsTransport& sent = *service;
            run.stats_transport = std::move(service);
            run.content().scene(0, "headbang", headbang_scene(with_link));
            ASSERT_TRUE(run.start(0));
            run.frames(1);
            HeadBang& counter = *test::object_named("counter")->get<HeadBang>();
            EXPECT_EQ(counter.has_statistics_link(), with_link);
            const size_t before = sent.calls.size();
            for (int i = 0; i < c.headbangs; ++i) counter.headbang_hit();
            EXPECT_EQ(counter.headbang_simple_count, c.count_after) << "the count restarts either way";
            EXPECT_EQ(sent.calls.size() - before, with_link ? static_cast<size_t>(c.syncs) : 0u);
        }
    }
}

// --- The shipped game ---

// The game on its real content, with its save file in `data_dir`: one run of the program.
struct ShippedRun {
    ShippedRun(const fs::path& data_dir, int first_scene, rt::VrSettings vr = {},
               std::unique_ptr<rt::VrBackend> backend = nullptr) {
        fs::create_directories(data_dir);
        rt::EngineConfig config;
        config.content_dir = flow_test::real_content_dir;
        config.data_dir = data_dir;
        config.events_file = data_dir / "events.jsonl";
        config.simulated_clock = true;
        config.frame_rate = 90;
        config.vr = std::move(vr);
        config.vr_backend = std::move(backend);
        engine = std::make_unique<rt::Engine>(std::move(config));
        started = engine->start(first_scene);
        if (!started) ADD_FAILURE() << engine->error();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
    // The headbang counter's label in the loaded scene.
    static std::string label() {
        const HeadBang* counter = rt::find_first<HeadBang>();
        return counter && counter->headbang_text_value ? counter->headbang_text_value->text : "(no counter)";
    }
    std::unique_ptr<rt::Engine> engine;
    bool started = false;
};

constexpr int home_scene = 2;

// A player's session at the home menu: deep nods, shallow ones, the head held down, turns and
// tilts without a nod, and a nod while turned. Five of them swing the head mount into the slab.
void nod_session(rt::ScriptedVr& vr, const std::function<void()>& frame) {
    auto hold = [&](rt::Quat q, float seconds) {
        set_head(vr, q);
        for (int f = 0; f < static_cast<int>(seconds * 90); ++f) frame();
    };
    auto sweep = [&](auto turn, float seconds) {
        const int frames = static_cast<int>(seconds * 90);
        for (int f = 1; f <= frames; ++f) {
            set_head(vr, turn(static_cast<float>(f) / static_cast<float>(frames)));
            frame();
        }
    };
    hold({}, 0.5f);
    for (int i = 0; i < 3; ++i) {  // deep nods: 3
        nod(vr, 45, 0.35f, frame);
        hold({}, 0.2f);
    }
    for (int i = 0; i < 3; ++i) {  // shallow nods: none
        nod(vr, 12, 0.35f, frame);
        hold({}, 0.2f);
    }
    sweep([](float t) { return head_turn(60 * t); }, 0.3f);  // down and held: 1
    hold(head_turn(60), 2);
    sweep([](float t) { return head_turn(60 * (1 - t)); }, 0.3f);
    sweep([](float t) { return head_turn(0, 360 * t - 180 * (t > 0.5f ? 2 * t - 1 : 0)); }, 3);  // turns: none
    sweep([](float t) { return head_turn(0, 0, 35 * std::sin(6.2831853f * t)); }, 1);           // tilts: none
    nod(vr, 40, 0.4f, frame, 120);  // a nod facing elsewhere: 1
    hold({}, 0.5f);
}

TEST_F(Headbang, ARecordedNodSessionCountsItsNodsAgainOnReplayAndTheTotalOutlivesTheRun) {
    test::TempDir dir;
    const fs::path recording = dir.path() / "nods.jsonl";
    std::vector<int32_t> totals_saved;
    {
        rt::VrSettings vr;
        vr.record_file = recording;
        ShippedRun run(dir.path() / "data", 0, vr);
        ASSERT_TRUE(run.started);
        run.frames(10);
        ASSERT_EQ(run.label(), "0");
        int32_t seen = 0;
        nod_session(*run.engine->vr().scripted(), [&] {
            run.frames(1);
            if (Score_Mgr::headbangs == seen) return;
            seen = Score_Mgr::headbangs;
            totals_saved.push_back(rt::store().get("headbangs"));  // after every nod, at once
        });
        EXPECT_EQ(Score_Mgr::headbangs, 5);
        EXPECT_EQ(totals_saved, (std::vector<int32_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(run.label(), "5");
    }
    // A restart: the record is new, the save file is not; the recording plays back alone.
    flow_test::record_at_process_start.restore();
    rt::VrSettings vr;
    vr.replay_file = recording;
    ShippedRun replay(dir.path() / "data", 0, vr);
    ASSERT_TRUE(replay.started);
    EXPECT_EQ(replay.engine->vr().scripted(), nullptr);
    replay.frames(10);
    EXPECT_EQ(Score_Mgr::headbangs, 5) << "loaded from the save file";
    EXPECT_EQ(replay.label(), "5");
    replay.frames(static_cast<int>(20 * 90));
    EXPECT_EQ(Score_Mgr::headbangs, 10) << "the replay nods the same five times";
    EXPECT_EQ(replay.label(), "10");
    EXPECT_EQ(rt::store().get("headbangs"), 10);
    std::vector<int> told;
    std::ifstream events(dir.path() / "data" / "events.jsonl");
    for (std::string line; std::getline(events, line);) {
        const json e = json::parse(line);
        if (e["event"] == "headbang") told.push_back(e["total"].get<int>());
    }
    EXPECT_EQ(told, (std::vector<int>{6, 7, 8, 9, 10}));
}

TEST_F(Headbang, TheDesktopsNodKeyIsOneHeadbangOnTheHomeMenu) {
    test::TempDir dir;
    auto desktop = std::make_unique<rt::DesktopVr>();
    rt::DesktopVr& keys = *desktop;
    ShippedRun run(dir.path(), 0, {}, std::move(desktop));
    ASSERT_TRUE(run.started);
    run.frames(10);
    for (int n = 1; n <= 3; ++n) {
        keys.key_pressed(rt::DesktopKey::nod);
        run.frames(5);
        keys.key_pressed(rt::DesktopKey::nod);  // while the head is down: no second nod
        run.frames(60);
        EXPECT_EQ(Score_Mgr::headbangs, n);
        EXPECT_EQ(run.label(), std::to_string(n));
    }
    // Turning the head with the mouse is no nod.
    keys.set_mouse_button(rt::MouseButton::right, true);
    for (int i = 0; i < 90; ++i) {
        keys.mouse_moved(16, i < 45 ? 1 : -1);
        run.frames(1);
    }
    EXPECT_EQ(Score_Mgr::headbangs, 3);
}

TEST_F(Headbang, TheAutoplayBotNodsToTheBeatOnTheStage) {
    flow_test::Rig rig;
    ASSERT_TRUE(rig.start_real(5));
    Autoplay_Bot& bot = start_autoplay(false, 1);
    rig.seconds(24);
    // Four nods on the beat in every fourth bar of the band's song (120 beats a minute).
    EXPECT_GE(Score_Mgr::headbangs, 8);
    std::vector<double> times;
    for (const json& e : rig.events())
        if (e["event"] == "headbang") times.push_back(e["time"].get<double>());
    ASSERT_EQ(static_cast<int32_t>(times.size()), Score_Mgr::headbangs);
    for (size_t i = 1; i < times.size(); ++i) {
        const double gap = times[i] - times[i - 1];
        EXPECT_TRUE(std::abs(gap - 0.5) < 0.02 || gap > 5.9) << "a beat apart, or a phrase: " << gap;
    }
    EXPECT_GT(bot.strikes(), 0) << "and it plays while it nods";
}

}  // namespace
