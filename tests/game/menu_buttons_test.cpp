// Menu buttons: the over and out feedback of every member, their actions on down through the
// pointer, the subscription across disable and enable, and the home scene's own menu.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/core/score_mgr.h"
#include "game/stage/controller_button_pressed.h"
#include "game/ui/play_pinball.h"
#include "game/ui/vr_on_off.h"
#include "runtime/audio/audio_source.h"
#include "runtime/base/log.h"
#include "runtime/components/text_label.h"
#include "runtime/object/world.h"
#include "runtime/pointer/pointer.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "tests/game/flow_fixture.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

using nlohmann::json;
using rt::Color;
using rt::Vec3;

// One row of expected behaviour for a button type. The tests loop over these rows, so a new button
// type is covered by adding a row and, for a new scene index, a plain scene in Menu::start.
struct Member {
    const char* type;
    bool has_fx;      // has the fx and sfx fields
    bool over_shows;  // over shows fx and plays sfx
    Color over, out;  // the caption after over, after out
    int scene;        // the scene down leads to through the loading scene; -1 for none
};

// The order matters: tests pick members[1], members[8] and members[9] by position, and place()
// turns the position into a spot in the scene. New rows belong at the end.
const Member members[] = {
    {"PlayHome", true, true, Color::white(), Color::red(), 2},
    {"PlayPinball", true, true, Color::white(), Color::red(), 5},
    {"PlayTutorial", true, true, Color::white(), Color::red(), 3},
    {"Welcome_UI", true, true, Color::white(), Color::red(), 1},
    {"UI_LivestreamVocals", true, true, Color::white(), Color::red(), 4},
    {"Vocal_Livestream_Tessarin", true, true, Color::white(), Color::red(), 4},
    {"HowToLivestream", true, true, Color::white(), Color::red(), 4},
    {"Multiplayer_GotoMultiplayer", true, false, Color::red(), Color::black(), 11},
    {"ReCenterView", true, true, Color::white(), Color::grey(), -1},
    {"ExitGame", true, true, Color::white(), Color::grey(), -1},
};

const Color caption_at_rest{0, 1, 0, 1};  // no member uses it, so any event shows
const int menu_scene = 2;                 // the fixture's build index
// Score_Mgr::level_to_load is static and outlives a run, so tests set it to this value first. A
// check then cannot pass on what an earlier button left there.
const int no_level = 7;                   // level_to_load before a press: no button leads there

json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }
json rgba(Color c) { return json::array({c.r, c.g, c.b, c.a}); }

// Colours compare as text, so that a failure shows them.
std::string text(Color c) { return rt::cat("(", c.r, ", ", c.g, ", ", c.b, ", ", c.a, ")"); }

// Button `id` of member `m` at `at`: a 1 m box with its item and hover sound, and its caption
// `id`_caption and (for members with one) effect `id`_fx as children.
std::vector<json> button(const std::string& id, const Member& m, Vec3 at) {
    json behaviour{{"type", m.type}, {"m_InteractiveItem", id}, {"_labeltext", id + "_caption"}};
    if (m.has_fx) {
        behaviour["fx"] = id + "_fx";
        // The AudioSource sits on the button object itself, so sfx names the button's own id,
        // while fx names a separate child.
        behaviour["sfx"] = id;
    }
    const json label{{"type", "TextLabel"}, {"text", id}, {"color", rgba(caption_at_rest)}};
    std::vector<json> objects{{{"id", id},
                               {"transform", {{"position", vec(at)}}},
                               {"components", {{{"type", "BoxCollider"}}, {{"type", "InteractiveItem"}},
                                               {{"type", "AudioSource"}, {"clip", "hover"}}}},
                               {"behaviours", {behaviour}}},
                              {{"id", id + "_caption"}, {"parent", id}, {"components", {label}}}};
    if (m.has_fx) objects.push_back({{"id", id + "_fx"}, {"parent", id}});
    return objects;
}

// A control of `type` (no feedback of its own) at `at`, with `fields`.
json control(const std::string& id, const std::string& type, Vec3 at, json fields = json::object()) {
    // The type is written last and so wins over a "type" entry in the passed fields. An
    // m_InteractiveItem is set only if the caller passes one, which some tests leave out on
    // purpose.
    fields["type"] = type;
    return {{"id", id},
            {"transform", {{"position", vec(at)}}},
            {"components", {{{"type", "BoxCollider"}}, {{"type", "InteractiveItem"}}}},
            {"behaviours", {fields}}};
}

// A headless run on a menu scene (build index 2) with the loading scene (0) and a plain scene
// at every index a button leads to; the head camera at the world origin.
class Menu {
public:
    // Content has to be registered before the harness starts, since the start loads the menu scene
    // from it. Returns false when that start fails, so callers wrap it in ASSERT_TRUE.
    bool start(const std::vector<json>& objects) {
        json all = json::array({{{"id", "head"}, {"tag", "MainCamera"}}});
        for (const json& o : objects) all.push_back(o);
        h.content().audio_clip("hover", 0.2);
        h.content().scene_text(0, "loading", flow_test::loading_scene);
        // Has to cover each scene index in the members table except 2, which is the menu scene
        // itself.
        for (int index : {1, 3, 4, 5, 11}) h.content().scene_text(index, "plain", flow_test::plain_scene("Plain"));
        h.content().scene(menu_scene, "menu", {{"objects", all}});
        if (!h.start(menu_scene)) return false;
        // The run begins with the pointer on nothing, and one frame lets that take effect. A later
        // aim at a button is therefore a real entry.
        aim(std::nullopt);
        h.frames(1);
        return true;
    }
    // Points the right controller from the head at `target` (straight up, at nothing, without one).
    void aim(std::optional<Vec3> target) {
        const Vec3 from{0, 0, 0};
        const Vec3 direction = target ? *target - from : Vec3{0, 1, 0};
        h.input()->set_pose(rt::Hand::right,
                            rt::vr().raw_pose(rt::world_to_tracking({from, rt::look_rotation(direction)})));
    }
    void trigger(bool held) { h.input()->set_button(rt::Hand::right, rt::Button::trigger, held); }
    // Over `at` for a frame, then pressed for a frame, then released.
    void press(Vec3 at) {
        aim(at);
        h.frames(1);
        trigger(true);
        h.frames(1);
        trigger(false);
        h.frames(1);
    }

    // Owns the whole run. Tests that loop over cases build a new Menu each time, so loaded scenes
    // and play counts start afresh.
    test::EngineHarness h;
};

// Dereferences without a check, so the id must exist in the scene. Where an object may be missing,
// as in fx_shown, test::object_named is used directly.
rt::SceneObject& object(const std::string& id) { return *test::object_named(id); }
std::string caption(const std::string& id) { return text(object(id + "_caption").get<rt::TextLabel>()->color); }
// False for a button without an effect.
bool fx_shown(const std::string& id) {
    const rt::SceneObject* fx = test::object_named(id + "_fx");
    // Reads the effect's own flag, not that of its parent, so the answer does not depend on
    // whether the button object is active.
    return fx && fx->active_self();
}
// A running total for the source, not a "was played" flag: two entries give 2, and that is how
// tests tell a doubled reaction from a single one.
uint32_t sounds(const std::string& id) { return object(id).get<rt::AudioSource>()->play_count(); }
rt::Behaviour& behaviour_of(const std::string& id) { return *object(id).get<rt::Behaviour>(); }

// Buttons stand in a row 2 m apart, from x = -9 for index 0 to x = 9 for index 9. The ray from the
// origin to the first one passes z = 4.5, the front of the row, at x = -8.1, clear of the
// neighbour's box, which begins at x = -7.5.
Vec3 place(size_t i) { return {-9.0f + 2.0f * static_cast<float>(i), 0, 5}; }

using MenuButtons = flow_test::RecordTest;

// --- Over and out ---

TEST_F(MenuButtons, OverAndOutFollowEachMembersFeedback) {
    // All members share one scene, so the test would also notice a button that reacts to the
    // pointer being on another: each is checked for its resting look just before its own turn.
    Menu menu;
    std::vector<json> objects;
    for (size_t i = 0; i < std::size(members); ++i)
        for (json& o : button("b" + std::to_string(i), members[i], place(i))) objects.push_back(o);
    ASSERT_TRUE(menu.start(objects));

    for (size_t i = 0; i < std::size(members); ++i) {
        const Member& m = members[i];
        const std::string id = "b" + std::to_string(i);
        SCOPED_TRACE(m.type);
        EXPECT_FALSE(fx_shown(id)) << "enabling hides the effect";
        EXPECT_EQ(caption(id), text(caption_at_rest));

        menu.aim(place(i));
        menu.h.frames(1);
        EXPECT_EQ(fx_shown(id), m.over_shows);
        // Each button object has a clip and a source, so a count of 0 for
        // Multiplayer_GotoMultiplayer comes from the behaviour and not from a missing sound.
        EXPECT_EQ(sounds(id), m.over_shows ? 1u : 0u);
        EXPECT_EQ(caption(id), text(m.over));

        menu.aim(std::nullopt);
        menu.h.frames(1);
        EXPECT_FALSE(fx_shown(id));
        EXPECT_EQ(caption(id), text(m.out));
        EXPECT_EQ(sounds(id), m.over_shows ? 1u : 0u) << "out plays nothing";
    }
}

TEST_F(MenuButtons, EverySecondEntryPlaysTheSoundFromItsStartAgain) {
    Menu menu;
    ASSERT_TRUE(menu.start(button("b", members[1], {0, 0, 5})));
    menu.aim(Vec3{0, 0, 5});
    // Half of the 0.2 s clip, so it is still playing when its position is read. The bound of 0.05
    // below leaves room for the frame in which the entry is noticed.
    menu.h.seconds(0.1);
    const double into_clip = object("b").get<rt::AudioSource>()->time();
    EXPECT_GT(into_clip, 0.05);
    menu.aim(std::nullopt);
    menu.h.frames(1);
    menu.aim(Vec3{0, 0, 5});
    menu.h.frames(1);
    EXPECT_EQ(sounds("b"), 2u);
    // Had the sound simply played on, its position would now be later than before. An earlier one
    // shows a restart.
    EXPECT_LT(object("b").get<rt::AudioSource>()->time(), into_clip);
}

// --- Down ---

TEST_F(MenuButtons, DownGoesThroughTheLoadingSceneToTheMembersScene) {
    for (const Member& m : members) {
        if (m.scene < 0) continue;
        SCOPED_TRACE(m.type);
        // The previous member has left its menu scene by now, so each one needs a run of its own.
        Menu menu;
        ASSERT_TRUE(menu.start(button("b", m, {0, 0, 5})));
        // Three members in a row lead to scene 4, so without this reset the second and third could
        // pass on the value the first had set.
        Score_Mgr::level_to_load = no_level;
        menu.aim(Vec3{0, 0, 5});
        menu.h.frames(1);
        // Not press(), which runs one more frame after the press: the list has to be read while
        // the loading scene is the last one loaded.
        menu.trigger(true);
        menu.h.frames(1);
        EXPECT_EQ(Score_Mgr::level_to_load, m.scene);
        EXPECT_EQ(menu.h.loaded_indices(), (std::vector<int>{menu_scene, 0})) << "the loading scene first";
        menu.h.frames(5);
        // For PlayPinball this is 2, 0, 5. PlayHome gives 2, 0, 2, as it comes back to the menu
        // scene by way of the loading scene.
        EXPECT_EQ(menu.h.loaded_indices(), (std::vector<int>{menu_scene, 0, m.scene}));
    }
}

TEST_F(MenuButtons, InviteFriendGoesHomeDirectlyAndLeavesLevelToLoad) {
    Menu menu;
    ASSERT_TRUE(menu.start({control("invite", "InviteFriend", {0, 0, 5}, {{"m_InteractiveItem", "invite"}})}));
    Score_Mgr::level_to_load = no_level;
    menu.press({0, 0, 5});
    // The second entry is the menu scene loaded again. No 0 stands between the two, so the loading
    // scene was not used.
    EXPECT_EQ(menu.h.loaded_indices(), (std::vector<int>{menu_scene, menu_scene}));
    EXPECT_EQ(Score_Mgr::level_to_load, no_level);
}

TEST_F(MenuButtons, RecenteringMakesTheHeadTheTrackingOrigin) {
    for (const char* type : {"ReCenterView", "Center_View"}) {
        SCOPED_TRACE(type);
        Menu menu;
        const std::string t = type;
        // Center_View is built without an m_InteractiveItem and still has to react to the press,
        // whereas ReCenterView gets its item from the scene data.
        ASSERT_TRUE(menu.start(t == "ReCenterView" ? button("b", members[8], {0, 0, 5})
                                                   : std::vector<json>{control("b", type, {0, 0, 5})}));
        // Moved and turned, so that both parts of the recentering have something to undo.
        const rt::VrPose head{{0.4f, 1.6f, -0.2f}, rt::from_euler_degrees({0, 90, 0})};
        menu.h.input()->next.head = head;
        menu.h.frames(1);
        // Shows that the new head pose has arrived. Without this, the zero position expected after
        // the press could hold from the start.
        test::expect_near(rt::vr().head_pose().position, head.position);

        menu.press({0, 0, 5});
        test::expect_near(rt::vr().head_pose().position, {0, 0, 0});
        // Compares where the forward axis ends up rather than the quaternions, since q and -q
        // stand for the same rotation.
        test::expect_near(rt::vr().head_pose().rotation * Vec3{0, 0, 1}, {0, 0, 1});
        EXPECT_EQ(menu.h.loaded_indices(), (std::vector<int>{menu_scene})) << "nothing else happens";
    }
}

TEST_F(MenuButtons, ExitGameLogsTheTimeAndAsksThePlatformOnly) {
    Menu menu;
    ASSERT_TRUE(menu.start(button("b", members[9], {0, 0, 5})));
    // Begins after the scene has started, so lines logged during startup do not count towards the
    // single line expected.
    rt::LogCapture log;
    menu.aim(Vec3{0, 0, 5});
    menu.h.frames(1);
    menu.trigger(true);
    menu.h.frames(1);
    // Built before another frame runs, while the clock still shows the time of the press. press()
    // would have moved the clock on by a frame and the text would differ.
    const std::string want = rt::cat("[PlatformUI-ConfirmQuit] Showing @ ", static_cast<float>(rt::time().game_time()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, want);
    EXPECT_EQ(rt::vr().quit_confirmations_shown(), 1);

    // A few more frames give a scene change or a second reaction time to show up.
    menu.h.frames(3);
    EXPECT_EQ(menu.h.loaded_indices(), (std::vector<int>{menu_scene})) << "the game does not quit by itself";
}

TEST_F(MenuButtons, VrOnOffFlipsOnEveryPressOfItsOwnItem) {
    Menu menu;
    // The scene points the switch at another item: its own object's item replaces that.
    ASSERT_TRUE(menu.start({control("switch", "VR_OnOff", {0, 0, 5}, {{"m_InteractiveItem", "decoy"}}),
                            control("decoy", "Multiplayer_LeaveRoom", {3, 0, 5})}));
    const VR_OnOff& sw = *object("switch").get<VR_OnOff>();
    EXPECT_TRUE(sw.vr_on);
    // The decoy's own behaviour does nothing, so a flip here could only come from the switch
    // listening to the item the scene named.
    menu.press({3, 0, 5});
    EXPECT_TRUE(sw.vr_on);
    menu.press({0, 0, 5});
    EXPECT_FALSE(sw.vr_on);
    menu.press({0, 0, 5});
    EXPECT_TRUE(sw.vr_on) << "two presses bring it back";
}

// --- Subscription across disable and enable ---

struct Toggle {
    const char* what;
    void (*off)(rt::SceneObject& button);
    void (*on)(rt::SceneObject& button);
};

const Toggle toggles[] = {
    {"behaviour disabled and enabled", [](rt::SceneObject& b) { b.get<rt::Behaviour>()->set_enabled(false); },
     [](rt::SceneObject& b) { b.get<rt::Behaviour>()->set_enabled(true); }},
    {"object deactivated and activated", [](rt::SceneObject& b) { b.set_active(false); },
     [](rt::SceneObject& b) { b.set_active(true); }},
};

TEST_F(MenuButtons, AfterADisableNothingReachesTheButtonAndAfterAnEnableEachEventActsOnce) {
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.what);
        Menu menu;
        std::vector<json> objects;
        for (size_t i = 0; i < std::size(members); ++i)
            for (json& o : button("b" + std::to_string(i), members[i], place(i))) objects.push_back(o);
        ASSERT_TRUE(menu.start(objects));
        Score_Mgr::level_to_load = no_level;

        for (size_t i = 0; i < std::size(members); ++i) {
            const Member& m = members[i];
            const std::string id = "b" + std::to_string(i);
            SCOPED_TRACE(m.type);
            // The extra round before the press is deliberate. If enabling subscribed again without
            // disabling having removed the earlier subscription, one would be left over after the
            // last off, and the press below would reach the button.
            t.off(object(id));
            t.on(object(id));
            t.off(object(id));
            // Switched off, an object has no pointer events at all; a disabled behaviour no longer hears them.
            if (object(id).active_self()) {
                // A press also passes through over, so the caption, effect and sound checks below
                // cover both events, and level_to_load and the quit count cover down at the end.
                menu.press(place(i));
                EXPECT_EQ(caption(id), text(caption_at_rest));
                EXPECT_FALSE(fx_shown(id));
                EXPECT_EQ(sounds(id), 0u);
                // The pointer must be away before the button is switched on, so that the next aim
                // counts as a new entry.
                menu.aim(std::nullopt);
                menu.h.frames(1);
            }
            t.on(object(id));
            menu.aim(place(i));
            menu.h.frames(1);
            // The count is what reveals a double subscription: setting the caption colour twice
            // looks the same as once, but a second play would give 2.
            EXPECT_EQ(sounds(id), m.over_shows ? 1u : 0u) << "one sound per entry";
            EXPECT_EQ(caption(id), text(m.over));
            menu.aim(std::nullopt);
            menu.h.frames(1);
        }
        EXPECT_EQ(Score_Mgr::level_to_load, no_level) << "no press reached a disabled button";
        EXPECT_EQ(menu.h.loaded_indices(), (std::vector<int>{menu_scene}));
        EXPECT_EQ(rt::vr().quit_confirmations_shown(), 0);
    }
}

TEST_F(MenuButtons, AfterDisableAndEnableOnePressActsOnce) {
    Menu menu;
    // These two are chosen because a repeated down shows: the quit count would be 2, and the
    // switch would flip from true to false and back to true. Setting level_to_load twice would
    // look like once.
    std::vector<json> objects = button("quit", members[9], {0, 0, 5});
    objects.push_back(control("switch", "VR_OnOff", {3, 0, 5}));
    ASSERT_TRUE(menu.start(objects));
    for (const char* id : {"quit", "switch"}) {
        rt::Behaviour& b = behaviour_of(id);
        b.set_enabled(false);
        b.set_enabled(true);
    }
    menu.press({0, 0, 5});
    EXPECT_EQ(rt::vr().quit_confirmations_shown(), 1);
    menu.press({3, 0, 5});
    EXPECT_FALSE(object("switch").get<VR_OnOff>()->vr_on) << "flipped once, not twice";
}

TEST_F(MenuButtons, EnablingHidesTheEffectButDisablingLeavesTheLookAsItWas) {
    Menu menu;
    ASSERT_TRUE(menu.start(button("b", members[1], {0, 0, 5})));
    menu.aim(Vec3{0, 0, 5});
    menu.h.frames(1);
    ASSERT_TRUE(fx_shown("b"));
    rt::Behaviour& b = behaviour_of("b");
    // No frame runs between here and the last check, so the pointer does not act, and what changes
    // comes from set_enabled alone.
    b.set_enabled(false);
    EXPECT_TRUE(fx_shown("b"));
    EXPECT_EQ(caption("b"), text(Color::white()));
    b.set_enabled(true);
    EXPECT_FALSE(fx_shown("b"));
    EXPECT_EQ(caption("b"), text(Color::white())) << "the caption keeps its colour";
}

TEST_F(MenuButtons, MissingEffectSoundAndCaptionAreSkipped) {
    Menu menu;
    // Two different gaps: "bare" has its item but no fx, sfx or caption, so over meets the missing
    // parts and down must still act. "lost" has no item at all.
    ASSERT_TRUE(menu.start({control("bare", "ExitGame", {0, 0, 5}, {{"m_InteractiveItem", "bare"}}),
                            control("lost", "PlayPinball", {3, 0, 5})}));
    Score_Mgr::level_to_load = no_level;
    menu.press({0, 0, 5});
    EXPECT_EQ(rt::vr().quit_confirmations_shown(), 1);
    menu.press({3, 0, 5});
    EXPECT_EQ(Score_Mgr::level_to_load, no_level) << "a button with no item hears nothing";
}

// Operations are looked up by their name within a type, so renaming one breaks scenes that call
// it. The same name may occur in two types: Play_Tutorial belongs to both PlayTutorial and
// HowToLivestream.
TEST_F(MenuButtons, TheActionsAreOperationsTheSceneCanCallByName) {
    struct Named {
        const char* type;
        const char* operation;
    };
    const Named named[] = {{"PlayHome", "Play_Home"},
                           {"PlayPinball", "Play_Pinball"},
                           {"PlayTutorial", "Play_Tutorial"},
                           {"Welcome_UI", "Play_Welcome"},
                           {"UI_LivestreamVocals", "Play_LivestreamVocals"},
                           {"HowToLivestream", "Play_Tutorial"},
                           {"Multiplayer_GotoMultiplayer", "changeto_multiplayer_scene"},
                           {"ReCenterView", "CenterView"},
                           {"ExitGame", "Quit_Game"},
                           {"Center_View", "recenter_view"}};
    for (const Named& n : named) {
        SCOPED_TRACE(n.type);
        const rt::TypeInfo* type = rt::TypeRegistry::instance().find(n.type);
        ASSERT_NE(type, nullptr);
        EXPECT_NE(type->operation(n.operation), nullptr);
        EXPECT_EQ(type->operation("HandleDown"), nullptr) << "the handlers are the button's own";
    }
    const rt::TypeInfo* tessarin = rt::TypeRegistry::instance().find("Vocal_Livestream_Tessarin");
    ASSERT_NE(tessarin, nullptr);
    EXPECT_EQ(tessarin->operation("ChangeScene"), nullptr) << "its scene change is private";
    // These types are registered so that scenes naming them can load, but they offer nothing to
    // set or call. VrOnOffFlipsOnEveryPressOfItsOwnItem relies on that for its decoy.
    for (const char* placeholder : {"Multiplayer_AcceptInvite", "Multiplayer_BasicLocalAvatar",
                                    "Multiplayer_CallFriend", "Multiplayer_InviteFriend", "Multiplayer_LeaveRoom",
                                    "Play_AcceptInvite"}) {
        SCOPED_TRACE(placeholder);
        const rt::TypeInfo* type = rt::TypeRegistry::instance().find(placeholder);
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->fields.empty());
        EXPECT_TRUE(type->operations.empty());
    }
}

TEST_F(MenuButtons, EachMemberOffersTheSceneItsOwnFields) {
    struct Fields {
        const char* type;
        std::vector<std::string> fields;  // in the order the registry lists them
    };
    // Multiplayer_GotoMultiplayer is expected to offer fx and sfx too, although over neither shows
    // nor plays them.
    const std::vector<std::string> all{"m_InteractiveItem", "fx", "sfx", "_labeltext"};
    const Fields fields[] = {{"PlayHome", all},
                             {"PlayPinball", all},
                             {"Vocal_Livestream_Tessarin", all},
                             {"Multiplayer_GotoMultiplayer", all},
                             {"ExitGame", all},
                             {"Center_View", {"m_InteractiveItem"}},
                             {"VR_OnOff", {"m_InteractiveItem"}},
                             {"InviteFriend", {"m_InteractiveItem"}}};
    for (const Fields& f : fields) {
        SCOPED_TRACE(f.type);
        const rt::TypeInfo* type = rt::TypeRegistry::instance().find(f.type);
        ASSERT_NE(type, nullptr);
        std::vector<std::string> names;
        for (const rt::FieldInfo& field : type->fields) names.push_back(field.name);
        // Compares whole vectors, so an extra field, a missing one or a changed order fails.
        EXPECT_EQ(names, f.fields) << "the fields a scene may set";
    }
}

// --- The home scene ---

struct HomeButton {
    const char* name;  // the button object's name in the home scene
    int scene;         // where it leads through the loading scene; -1 for none
};

// Both ends count: 11 and 18 are song scenes, 10 and 19 are not. Scene 11 is also where
// Multiplayer_GotoMultiplayer leads, so Home::route() would leave that jump out.
bool is_song_scene(int index) { return index >= 11 && index <= 18; }

// The game launched on its real content, and the controller aimed from the head.
class Home {
public:
    // Launches the game and waits for the home scene and its first frames.
    bool launch() {
        // The game starts at scene 0 and reaches the home scene, 2, by itself. If the start fails,
        // the wait is skipped.
        if (!rig.start_real(0) || !rig.run_until([&] { return showing() == 2; }, 30)) return false;
        rig.frames(2);
        return true;
    }
    // The scene replacing loads have brought up, whatever song scenes have joined it; -1 for none.
    int showing() const {
        const std::vector<int> now = rig.scenes_now();
        // Relies on the replacing scene standing first, with added song scenes behind it. The -1
        // matches no build index, so waiting for scene 2 just goes on while nothing is loaded.
        return now.empty() ? -1 : now[0];
    }
    // The replacing loads so far (the song scenes the home scene adds left out).
    std::vector<int> route() const {
        // Loads of 0, 2, 11, 12, 0, 5 would give 0, 2, 0, 5, so tests need not know how many songs
        // the home scene adds or when.
        std::vector<int> out;
        for (int index : rig.loaded_indices())
            if (!is_song_scene(index)) out.push_back(index);
        return out;
    }
    // From the head at the middle of the button called `name`.
    void aim_at(const std::string& name) {
        // Both positions are read at the call, so the named button must be in a loaded scene, and
        // the aim has to be repeated if the button moves.
        const Vec3 head = test::object_named("Head Camera")->world_position();
        const Vec3 target = test::object_named(name)->world_position();
        input().set_pose(rt::Hand::right,
                         rt::vr().raw_pose(rt::world_to_tracking({head, rt::look_rotation(target - head)})));
    }
    void trigger(bool held) { input().set_button(rt::Hand::right, rt::Button::trigger, held); }
    rt::ScriptedVr& input() { return *rig.engine().vr().scripted(); }

    flow_test::Rig rig;
};

using HomeMenu = flow_test::RecordTest;

TEST_F(HomeMenu, PlayPinballFromLaunchLandsOnTheStage) {
    Home home;
    flow_test::Rig& rig = home.rig;
    ASSERT_TRUE(home.launch());
    home.aim_at("Play Pinball");
    rig.frames(1);
    const PlayPinball& play = *test::object_named("Play Pinball")->get<PlayPinball>();
    // Stops the test before the references are used below, so a field the real scene leaves unset
    // is a plain failure and not a crash.
    ASSERT_TRUE(play.fx && play._labeltext && play.sfx);
    EXPECT_TRUE(play.fx->active_self());
    EXPECT_EQ(text(play._labeltext->color), text(Color::white()));
    EXPECT_EQ(play.sfx->play_count(), 1u);
    const Controller_Button_Pressed& line_colours =
        *test::object_named("Head Camera")->get<Controller_Button_Pressed>();
    ASSERT_TRUE(line_colours._linerenderer);
    // The camera's own behaviour reacts to the same hover by changing the pointer line's material,
    // apart from the button's feedback.
    EXPECT_EQ(line_colours._linerenderer->material, line_colours.over_material);

    home.trigger(true);
    rig.frames(1);
    home.trigger(false);
    // The whole list has to equal {5}, so the wait also lasts until the song scenes added by the
    // home scene are gone.
    ASSERT_TRUE(rig.run_until([&] { return rig.scenes_now() == std::vector<int>{5}; }, 60));
    // Launch, home, the loading scene a second time, then the stage.
    EXPECT_EQ(home.route(), (std::vector<int>{0, 2, 0, 5}));
    EXPECT_EQ(Score_Mgr::level_to_load, 5);
    EXPECT_NE(rt::find_with_tag("mgr_gameplay"), nullptr) << "the stage's level controller is there";
}

TEST_F(HomeMenu, EveryButtonOfTheHomeMenuDoesItsPart) {
    const HomeButton buttons[] = {{"Tutorial", 3}, {"Livestream", 4}, {"Welcome", 1}, {"Recenter", -1}, {"Quit", -1}};
    for (const HomeButton& b : buttons) {
        SCOPED_TRACE(b.name);
        // Game state kept in statics outlasts a Home, so it is put back before each launch.
        // Otherwise a button would start from what the previous one left.
        flow_test::record_at_process_start.restore();
        Home run;
        ASSERT_TRUE(run.launch());
        rt::SceneObject& button = *test::object_named(b.name);
        // A head away from the origin gives Recenter something to undo. Without it the zero
        // position expected below could hold with no press at all.
        run.input().next.head = {{0.3f, 1.7f, 0.1f}, {}};
        run.aim_at(b.name);
        run.rig.frames(1);
        EXPECT_EQ(button.local_scale().x, 1.01f) << "the button swells as the pointer enters";
        run.trigger(true);
        run.rig.frames(1);
        run.trigger(false);
        if (b.scene >= 0) {
            // The reference to the button must not be used from here on, as the home scene it
            // belongs to is replaced.
            ASSERT_TRUE(run.rig.run_until([&] { return run.rig.scenes_now() == std::vector<int>{b.scene}; }, 60));
            EXPECT_EQ(run.route(), (std::vector<int>{0, 2, 0, b.scene}));
        } else {
            run.rig.frames(2);
            EXPECT_EQ(run.showing(), 2);
            EXPECT_EQ(run.route(), (std::vector<int>{0, 2}));
            // Turned into a std::string because comparing two char pointers compares addresses,
            // not text. Anything else without a scene is taken for Quit, so another such button
            // would need a branch of its own.
            if (std::string(b.name) == "Recenter") test::expect_near(rt::vr().head_pose().position, {0, 0, 0});
            else EXPECT_EQ(rt::vr().quit_confirmations_shown(), 1);
        }
    }
}

}  // namespace
