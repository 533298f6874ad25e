// The desktop backend in a running engine: the cursor points at what the head camera shows
// under it, the left button presses it, dragging turns the camera, R looks ahead again, N nods,
// focus is the headset's focus, and Escape goes through the runtime's quit confirmation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/app/engine.h"
#include "runtime/vr/desktop_vr.h"
#include "runtime/vr/head_camera.h"
#include "tests/runtime/pointer_listener.h"
#include "tests/runtime/probe.h"
#include "tests/support/expect_math.h"
#include "tests/support/test_engine.h"

namespace {

using rt::DesktopKey;
using rt::MouseButton;
using rt::Vec3;
using test::expect_near;

// An item with a listener of the same label: a 1 m box at `position`.
std::string item_object(const std::string& id, Vec3 position) {
    return rt::cat(R"({"id": ")", id, R"(", "transform": {"position": [)", position.x, ",", position.y, ",", position.z,
                   R"(]}, "components": [{"type": "BoxCollider"}, {"type": "InteractiveItem"}], "behaviours": [)",
                   R"({"type": "PointerListener", "label": ")", id, R"(", "item": ")", id, R"("}]})");
}

// An engine reading a desktop backend, as the window drives it: 90 degrees of view, square.
class DesktopPlay {
public:
    bool start(const std::string& objects, rt::DesktopVrSettings settings = {}) {
        content_.scene_text(0, "fixture", R"({"objects": [)" + objects + "]}");
        content_.write_build_table();
        rt::EngineConfig config;
        config.content_dir = content_.dir();
        config.store = rt::make_memory_store();
        auto backend = std::make_unique<rt::DesktopVr>(settings);
        desktop_ = backend.get();
        desktop_->set_view(90, 1);
        config.vr_backend = std::move(backend);
        engine_ = std::make_unique<rt::Engine>(std::move(config));
        return engine_->start(0);
    }
    rt::DesktopVr& desktop() { return *desktop_; }
    // Runs `n` frames; returns what the listeners heard in them.
    std::string frames(int n = 1) {
        test::journal().clear();
        for (int i = 0; i < n; ++i) engine_->frame();
        return test::journal_of();
    }
    std::string over() const {
        rt::InteractiveItem* item = rt::pointer().current();
        return item ? item->object().id() : "";
    }
    Vec3 camera_forward() const { return rt::head_camera()->forward(); }

private:
    test::TempDir temp_;
    test::TestContent content_{temp_.path() / "content"};
    rt::DesktopVr* desktop_ = nullptr;
    std::unique_ptr<rt::Engine> engine_;
};

struct RigCase {
    const char* what;
    const char* rig;     // the rig's transform, or null for a camera without a parent
    Vec3 rig_position;
    float rig_yaw;
};

struct CursorCase {
    float x, y;
    const char* over;
};

TEST(DesktopPlay, TheCursorPointsAtWhatTheCameraShowsUnderIt) {
    const RigCase rigs[] = {
        {"no rig", nullptr, {}, 0},
        {"a moved, turned rig", R"({"position": [10, 0, -2], "euler": [0, 90, 0]})", {10, 0, -2}, 90},
    };
    // Seen from the eye point, 5 m ahead: A in the middle, B 3 m right, C 2 m down.
    const CursorCase cursors[] = {
        {0, 0, "A"}, {0.6f, 0, "B"}, {0, -0.4f, "C"}, {0.55f, 0.05f, "B"}, {-0.8f, 0.8f, ""}, {0.3f, 0, ""},
    };
    for (const RigCase& r : rigs) {
        SCOPED_TRACE(r.what);
        const rt::Quat yaw = rt::from_euler_degrees({0, r.rig_yaw, 0});
        const Vec3 eye{0, 1.7f, 0};
        auto at = [&](Vec3 ahead) { return r.rig_position + yaw * (eye + ahead); };
        std::string objects = r.rig ? std::string(R"({"id": "rig", "transform": )") + r.rig +
                                          R"(}, {"id": "head", "tag": "MainCamera", "parent": "rig",)"
                                    : std::string(R"({"id": "head", "tag": "MainCamera",)");
        objects += R"( "transform": {"position": [0, 1.7, 0]}}, )" + item_object("A", at({0, 0, 5})) + ", " +
                   item_object("B", at({3, 0, 5})) + ", " + item_object("C", at({0, -2, 5}));
        DesktopPlay play;
        ASSERT_TRUE(play.start(objects));
        for (const CursorCase& c : cursors) {
            SCOPED_TRACE(testing::Message() << "cursor " << c.x << ", " << c.y);
            play.desktop().set_cursor(c.x, c.y);
            play.frames();
            EXPECT_EQ(play.over(), c.over);
            // The ray leaves from the camera itself.
            expect_near(rt::pointer().ray_origin(), rt::head_camera()->world_position());
        }
    }
}

TEST(DesktopPlay, TheLeftButtonPressesAndClicksWhatIsUnderTheCursor) {
    DesktopPlay play;
    ASSERT_TRUE(play.start(R"({"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}}, )" +
                           item_object("A", {0, 1.7f, 5})));
    EXPECT_EQ(play.frames(), "A:over");
    play.desktop().set_mouse_button(MouseButton::left, true);
    EXPECT_EQ(play.frames(), "A:down");
    EXPECT_EQ(play.frames(), "");  // held: no second press
    play.desktop().set_mouse_button(MouseButton::left, false);
    EXPECT_EQ(play.frames(), "A:click");
    play.desktop().set_mouse_button(MouseButton::right, true);  // the right button is no trigger
    EXPECT_EQ(play.frames(), "");
    // A click quicker than a frame is still a press and a release.
    play.desktop().set_mouse_button(MouseButton::left, true);
    play.desktop().set_mouse_button(MouseButton::left, false);
    EXPECT_EQ(play.frames(), "A:down");
    EXPECT_EQ(play.frames(), "A:click");
}

TEST(DesktopPlay, DraggingTurnsTheCameraAndRecenteringLooksAheadAgain) {
    DesktopPlay play;
    ASSERT_TRUE(play.start(R"({"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}}, )" +
                           item_object("A", {0, 1.7f, 5}) + ", " + item_object("R", {5, 1.7f, 0})));
    play.frames();
    EXPECT_EQ(play.over(), "A");

    play.desktop().set_mouse_button(MouseButton::right, true);
    play.desktop().mouse_moved(360, 0);  // a quarter turn to the right
    play.desktop().set_mouse_button(MouseButton::right, false);
    play.frames();
    expect_near(play.camera_forward(), {1, 0, 0});
    EXPECT_EQ(play.over(), "R");

    play.desktop().key_pressed(DesktopKey::recenter);
    play.frames();
    expect_near(play.camera_forward(), {0, 0, 1});
    EXPECT_EQ(play.over(), "A");

    // After the game recenters (a menu's recenter button), straight ahead is where the player
    // looked then, and R keeps it so.
    play.desktop().set_mouse_button(MouseButton::right, true);
    play.desktop().mouse_moved(360, 80);
    play.desktop().set_mouse_button(MouseButton::right, false);
    play.frames();
    rt::vr().recenter();
    play.frames();
    EXPECT_NEAR(play.camera_forward().x, 0, 1e-4);  // facing the scene's way again, still tilted
    EXPECT_LT(play.camera_forward().y, -0.2f);
    play.desktop().key_pressed(DesktopKey::recenter);
    play.frames();
    expect_near(play.camera_forward(), {0, 0, 1});
    EXPECT_EQ(play.over(), "A");
}

TEST(DesktopPlay, TheNodKeyDipsTheCameraAndBringsItBack) {
    DesktopPlay play;  // 25 degrees down and back in 0.4 s
    ASSERT_TRUE(play.start(R"({"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}})"));
    play.frames();
    play.desktop().key_pressed(DesktopKey::nod);
    play.frames(18);  // 0.2 s: the bottom of the nod
    EXPECT_NEAR(play.camera_forward().y, -std::sin(25 * 3.14159265f / 180), 1e-3);
    play.frames(27);
    expect_near(play.camera_forward(), {0, 0, 1});
}

TEST(DesktopPlay, LosingWindowFocusIsTheHeadsetsFocusLoss) {
    rt::DesktopVrSettings settings;
    settings.headset_type = 4097;  // a tethered headset, which pauses without focus
    DesktopPlay play;
    ASSERT_TRUE(play.start(R"({"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}}, )" +
                               item_object("A", {0, 1.7f, 5}),
                           settings));
    EXPECT_EQ(play.frames(), "A:over");
    EXPECT_EQ(rt::vr().headset_type(), 4097);
    play.desktop().set_focus(false);
    EXPECT_EQ(play.frames(), "A:out");
    EXPECT_FALSE(rt::vr().input_focus());
    EXPECT_FALSE(rt::vr().vr_focus());
    EXPECT_FALSE(rt::pointer().has_ray());
    play.desktop().set_focus(true);
    EXPECT_EQ(play.frames(), "A:over");
    EXPECT_TRUE(rt::vr().input_focus() && rt::vr().vr_focus());

    // Buttons held when focus goes are let go: their release goes to another window.
    play.desktop().set_mouse_button(MouseButton::left, true);
    play.desktop().set_mouse_button(MouseButton::right, true);
    EXPECT_EQ(play.frames(), "A:down");
    play.desktop().set_focus(false);
    EXPECT_EQ(play.frames(), "A:out");
    play.desktop().set_focus(true);
    play.desktop().mouse_moved(200, 0);
    EXPECT_EQ(play.frames(), "A:over");  // no click: the press ended away from the game
    EXPECT_FALSE(rt::vr().held(rt::Hand::right, rt::Button::trigger));
    EXPECT_NEAR(play.desktop().yaw_degrees(), 0, 1e-6);
}

TEST(DesktopPlay, EscapeAndTheGameAskForTheSameQuitConfirmation) {
    DesktopPlay play;
    ASSERT_TRUE(play.start(R"({"id": "head", "tag": "MainCamera"})"));
    play.frames();
    play.desktop().key_pressed(DesktopKey::escape);
    EXPECT_EQ(rt::vr().quit_confirmations_shown(), 1);
    EXPECT_TRUE(play.desktop().quit_prompt_open());
    play.frames(5 * 90);  // unanswered, it closes
    EXPECT_FALSE(play.desktop().quit_prompt_open());
    EXPECT_FALSE(play.desktop().quit_requested());

    rt::vr().show_quit_confirmation();  // what the game's quit button does
    EXPECT_EQ(rt::vr().quit_confirmations_shown(), 2);
    EXPECT_TRUE(play.desktop().quit_prompt_open());
    play.frames(90);
    play.desktop().key_pressed(DesktopKey::escape);
    EXPECT_TRUE(play.desktop().quit_requested());
    EXPECT_EQ(rt::vr().quit_confirmations_shown(), 2);  // confirming is no new request
}

TEST(DesktopPlay, TheGameAskingAgainWhileThePromptIsOpenConfirmsIt) {
    DesktopPlay play;
    ASSERT_TRUE(play.start(R"({"id": "head", "tag": "MainCamera"})"));
    play.frames();
    rt::vr().show_quit_confirmation();  // the menu's quit button
    play.frames(2 * 90);
    EXPECT_TRUE(play.desktop().quit_prompt_open());
    EXPECT_FALSE(play.desktop().quit_requested());
    rt::vr().show_quit_confirmation();  // ... pressed again
    EXPECT_TRUE(play.desktop().quit_requested());
    EXPECT_EQ(rt::vr().quit_confirmations_shown(), 2);
}

TEST(DesktopPlay, EachSceneThatReplacesTheLoadedOnesOpensFacingItsOwnWayAndARecordingKeepsIt) {
    test::TempDir temp;
    test::TestContent content(temp.path() / "content");
    content.scene_text(0, "menu", R"({"objects": [{"id": "head", "tag": "MainCamera", "transform": {"position": [0, 1.7, 0]}}]})");
    content.scene_text(1, "stage", R"({"objects": [{"id": "rig", "transform": {"euler": [0, 180, 0]}},
        {"id": "head", "tag": "MainCamera", "parent": "rig", "transform": {"position": [0, 1.6, 0]}}]})");
    content.scene_text(2, "extra", R"({"objects": [{"id": "thing"}]})");
    content.write_build_table();
    const auto recording = temp.path() / "input.jsonl";

    // The run: turn the head, let a scene join, then replace the scenes, turning again on the way.
    // `desktop` is null in the replay, which does what the recording says.
    auto run = [&](rt::DesktopVr* desktop, rt::Engine& engine) {
        std::vector<rt::Quat> seen;
        auto frame = [&] {
            engine.frame();
            seen.push_back(rt::head_camera()->world_rotation());
        };
        auto drag = [&](float dx, float dy) {
            if (!desktop) return;
            desktop->set_mouse_button(MouseButton::right, true);
            desktop->mouse_moved(dx, dy);
            desktop->set_mouse_button(MouseButton::right, false);
        };
        frame();
        drag(360, 100);  // a quarter turn right, looking down
        frame();
        rt::scenes().load(2, rt::LoadMode::background_add);
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(rt::scenes().loaded().size(), 2u);
        drag(-40, 0);
        rt::scenes().load(1);
        frame();  // the stage arrives at the end of this frame ...
        frame();  // ... and is seen from here
        drag(360, 0);
        for (int i = 0; i < 3; ++i) frame();
        return seen;
    };

    std::vector<rt::Quat> played;
    {
        rt::EngineConfig config;
        config.content_dir = content.dir();
        config.store = rt::make_memory_store();
        config.vr.record_file = recording;
        auto backend = std::make_unique<rt::DesktopVr>();
        rt::DesktopVr* desktop = backend.get();
        config.vr_backend = std::move(backend);
        rt::Engine engine(std::move(config));
        ASSERT_TRUE(engine.start(0));
        played = run(desktop, engine);
        ASSERT_EQ(played.size(), 10u);
        auto forward = [&](size_t frame) { return played[frame] * Vec3{0, 0, 1}; };
        EXPECT_NEAR(forward(1).x, std::cos(25 * 3.14159265f / 180), 1e-4) << "turned right and down";
        EXPECT_LT(forward(1).y, -0.3f);
        {
            SCOPED_TRACE("a scene joining the loaded ones turns nothing");
            expect_near(forward(4), forward(1));
        }
        EXPECT_NE(forward(5), forward(4)) << "the last turn reached the menu";
        {
            SCOPED_TRACE("the stage opens facing its own way, level, and turns from there");
            expect_near(forward(6), {0, 0, -1});
            expect_near(forward(7), {-1, 0, 0});
        }
    }
    {
        rt::EngineConfig config;
        config.content_dir = content.dir();
        config.store = rt::make_memory_store();
        config.vr.replay_file = recording;
        rt::Engine engine(std::move(config));
        ASSERT_TRUE(engine.start(0));
        const std::vector<rt::Quat> replayed = run(nullptr, engine);
        ASSERT_EQ(replayed.size(), played.size());
        for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(replayed[i], played[i]) << "frame " << i;
    }
}

}  // namespace
