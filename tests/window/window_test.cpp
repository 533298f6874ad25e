// The desktop window on a private X server: a GL 3.3 core context that draws, the mouse and keys
// reaching the desktop backend, and the real-time loop ending on the quit prompt or the close
// button, also on the shipped home menu's QUIT. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "runtime/app/engine.h"
#include "runtime/draw/renderer.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/vr/head_camera.h"
#include "runtime/vr/desktop_vr.h"
#include "runtime/window/desktop_loop.h"
#include "runtime/window/window.h"
#include "tests/window/xvfb_display.h"
#include "tests/support/test_engine.h"

namespace {

// Drives a real window with made-up SDL events in place of a player's hands. The push helpers just
// queue events; they take effect when the window is polled, directly or inside run_in_window, and
// reach a DesktopVr whose state the tests then read. The earlier tests call the window themselves,
// while the later ones hand the DesktopVr to an Engine and let the loop run for a set number of
// frames. Each test gets its own display and window.
class DesktopWindow : public testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<test::XvfbDisplay>();
        if (!display_->ok()) GTEST_SKIP() << display_->problem();
        ::setenv("DISPLAY", display_->name().c_str(), 1);
        // DISPLAY has to be set by now, because SDL finds its X server through it when the window
        // opens.
        window_ = std::make_unique<rt::Window>(rt::WindowSettings{.width = 320, .height = 240, .vsync = false});
        ASSERT_TRUE(window_->ok()) << window_->error();
        // The server's own events for a new window (mapping, the pointer entering) come first.
        for (int i = 0; i < 5; ++i) {
            // With no backend given, these early events are used up before a test starts; five
            // rounds of 20 ms leave the server about 100 ms to send them.
            window_->poll(nullptr);
            SDL_Delay(20);
        }
    }
    // Closes the window while the display still runs. This is also called after a skip in SetUp,
    // when window_ is null and the reset does nothing.
    void TearDown() override { window_.reset(); }

    // SDL copies the event into its queue, so a local one will do. A failed ASSERT here returns
    // from this helper, not from the test that called it.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void push_key(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        push(e);
    }
    static void push_button(Uint8 button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    // The relative motion is not worked out from x and y: a drag has to pass both, and a plain
    // move passes zeros.
    static void push_motion(int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    static void push_window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
    // Starts from a fresh VrInput each time, so nothing is carried over in it from an earlier
    // read.
    static rt::VrInput read(rt::DesktopVr& desktop) {
        rt::VrInput in;
        desktop.read(in, 1.0f / 90);
        return in;
    }

    std::unique_ptr<test::XvfbDisplay> display_;
    std::unique_ptr<rt::Window> window_;  // goes first: the server ends with its last client
};

TEST_F(DesktopWindow, OpensAGlCoreContextThatDraws) {
    // epoxy gives the version as ten times the major number plus the minor, so 33 means 3.3.
    EXPECT_GE(epoxy_gl_version(), 33);
    EXPECT_FALSE(epoxy_is_desktop_gl() == 0);
    EXPECT_EQ(window_->width(), 320);
    EXPECT_EQ(window_->height(), 240);
    EXPECT_EQ(window_->pixel_width(), 320);
    glViewport(0, 0, 320, 240);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Read before the swap, since the back buffer's contents are undefined after it.
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    // Half of 255 is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    window_->swap();
}

TEST_F(DesktopWindow, TheMouseAndKeysReachTheDesktopBackend) {
    rt::DesktopVr desktop;
    desktop.set_view(90, 320.0f / 240.0f);
    push_motion(240, 60, 0, 0);  // right of centre and up
    window_->poll(&desktop);
    rt::VrInput in = read(desktop);
    const rt::Vec3 pointing = in.right.pose.rotation * rt::Vec3{0, 0, 1};
    // (240, 60) is halfway from the centre to the right and top edges. Window y grows downwards
    // and the pose's y upwards, so both parts come out positive.
    EXPECT_GT(pointing.x, 0.3f);
    EXPECT_GT(pointing.y, 0.3f);
    EXPECT_EQ(in.right.held, 0u);

    push_button(SDL_BUTTON_LEFT, true, 240, 60);
    window_->poll(&desktop);
    EXPECT_EQ(read(desktop).right.held, rt::bit(rt::Button::trigger));
    push_button(SDL_BUTTON_LEFT, false, 240, 60);
    push_button(SDL_BUTTON_RIGHT, true, 240, 60);
    push_motion(280, 60, 40, 0);  // right-drag: 10 degrees
    push_button(SDL_BUTTON_RIGHT, false, 280, 60);
    // One poll takes all four events in order. The 40 pixels dragged turn the view by 10 degrees,
    // a quarter of a degree each, and the turn stays after the button is released.
    window_->poll(&desktop);
    EXPECT_EQ(read(desktop).right.held, 0u);
    EXPECT_NEAR(desktop.yaw_degrees(), 10, 1e-4);
    push_key(SDLK_r);
    window_->poll(&desktop);
    EXPECT_NEAR(desktop.yaw_degrees(), 0, 1e-4);

    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    window_->poll(&desktop);
    EXPECT_FALSE(window_->focused());
    EXPECT_FALSE(read(desktop).input_focus);
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    window_->poll(&desktop);
    EXPECT_TRUE(read(desktop).vr_focus);

    push_key(SDLK_F3);
    window_->poll(&desktop);
    EXPECT_TRUE(window_->overlay_shown());
    push_key(SDLK_ESCAPE);
    window_->poll(&desktop);
    EXPECT_TRUE(desktop.quit_prompt_open());
    push_key(SDLK_RETURN);
    window_->poll(&desktop);
    EXPECT_TRUE(desktop.quit_requested());
    // Quitting through the prompt is the backend's request alone; the window's own flag belongs to
    // the close button, tested next.
    EXPECT_FALSE(window_->close_requested());

    // A new backend, because the first one already has its quit request set.
    rt::DesktopVr closing;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    window_->poll(&closing);
    EXPECT_TRUE(window_->close_requested());
    EXPECT_TRUE(closing.quit_requested());
}

TEST_F(DesktopWindow, TheLoopRunsFramesUntilThePlayerQuits) {
    test::TempDir temp;
    test::TestContent content(temp.path() / "content");
    content.scene_text(0, "fixture", R"({"objects": [{"id": "head", "tag": "MainCamera",
        "transform": {"position": [0, 1.7, 0]}}]})");
    // Has to follow scene_text, as the table lists the scenes given so far.
    content.write_build_table();
    rt::EngineConfig config;
    config.content_dir = content.dir();
    config.store = rt::make_memory_store();
    auto backend = std::make_unique<rt::DesktopVr>();
    // The engine takes over the backend below, so this plain pointer is good only while the engine
    // lives.
    rt::DesktopVr* desktop = backend.get();
    config.vr_backend = std::move(backend);
    rt::Engine engine(std::move(config));
    ASSERT_TRUE(engine.start(0)) << engine.error();

    rt::run_in_window(engine, *window_, desktop, {.frames = 3});
    EXPECT_EQ(engine.clock().frame_count(), 3u);
    EXPECT_FALSE(engine.quit_requested());

    push_key(SDLK_ESCAPE);  // the prompt opens in the first frame ...
    rt::run_in_window(engine, *window_, desktop, {.frames = 2});
    EXPECT_TRUE(desktop->quit_prompt_open());
    EXPECT_EQ(engine.vr().quit_confirmations_shown(), 1);
    push_key(SDLK_KP_ENTER);  // ... and is confirmed: the loop ends before its frame
    rt::run_in_window(engine, *window_, desktop, {.frames = 100});
    EXPECT_TRUE(engine.quit_requested());
    EXPECT_EQ(engine.exit_status(), 0);
    // 3 frames, then 2, then none: the confirmed quit stops the last call before it plays any of
    // its 100.
    EXPECT_EQ(engine.clock().frame_count(), 5u);
}

// The pixel of the window where `target` shows, seen from the head camera with the renderer's
// field of view.
void pixel_of(rt::Vec3 target, int width, int height, int& x, int& y) {
    const rt::SceneObject& camera = *rt::head_camera();
    // The conjugate undoes the camera's rotation, giving the target in the camera's own axes with
    // z pointing ahead. The division by d.z below needs the target in front of the camera.
    const rt::Vec3 d = rt::conjugate(camera.world_rotation()) * (target - camera.world_position());
    const float tan_half_fov = std::tan(rt::DrawSettings{}.vertical_fov_degrees * 0.5f * 3.14159265f / 180.0f);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float nx = d.x / d.z / (tan_half_fov * aspect), ny = d.y / d.z / tan_half_fov;
    x = static_cast<int>((nx + 1) * 0.5f * static_cast<float>(width));
    // Flips y, as window rows count from the top: in a 320x240 window, nx and ny of 0.5 give pixel
    // (240, 60).
    y = static_cast<int>((1 - ny) * 0.5f * static_cast<float>(height));
}

TEST_F(DesktopWindow, OnTheHomeMenuQuitAsksAndASecondClickOnQuitOrThePromptQuits) {
    for (const bool second_on_prompt : {false, true}) {
        SCOPED_TRACE(second_on_prompt ? "then the prompt" : "QUIT twice");
        rt::EngineConfig config;
        config.content_dir = std::filesystem::path(RIFFBALL_SOURCE_DIR) / "content";
        config.store = rt::make_memory_store();
        config.audio_output = rt::AudioOutput::none;
        auto backend = std::make_unique<rt::DesktopVr>();
        rt::DesktopVr* desktop = backend.get();
        config.vr_backend = std::move(backend);
        rt::Engine engine(std::move(config));
        ASSERT_TRUE(engine.start(0)) << engine.error();
        // The scene replacing loads brought up (the home scene adds its song scenes beside it).
        const auto showing = [&] { return engine.scenes().loaded().empty() ? -1 : engine.scenes().loaded()[0].build_index; };
        // One frame per call, so the scene is checked after each; 300 frames bound the wait if the
        // menu never comes.
        for (int i = 0; i < 300 && showing() != 2; ++i) rt::run_in_window(engine, *window_, desktop, {.frames = 1});
        ASSERT_EQ(showing(), 2) << "the home menu is up";
        rt::run_in_window(engine, *window_, desktop, {.frames = 2});

        const rt::SceneObject* quit = test::object_named("Quit");
        ASSERT_NE(quit, nullptr);
        int x = 0, y = 0;
        pixel_of(quit->world_position(), window_->width(), window_->height(), x, y);
        ASSERT_TRUE(x > 0 && x < window_->width() && y > 0 && y < window_->height()) << x << ", " << y;
        // Move, press and release are queued together, so the game has to notice a press that is
        // already over when the frame is played.
        const auto click = [&](int at_x, int at_y) {
            push_motion(at_x, at_y, 0, 0);
            push_button(SDL_BUTTON_LEFT, true, at_x, at_y);
            push_button(SDL_BUTTON_LEFT, false, at_x, at_y);
        };

        click(x, y);  // QUIT asks ...
        rt::run_in_window(engine, *window_, desktop, {.frames = 3});
        EXPECT_EQ(engine.vr().quit_confirmations_shown(), 1);
        EXPECT_TRUE(desktop->quit_prompt_open());
        EXPECT_FALSE(engine.quit_requested());

        // ... and a second click confirms: on the prompt before the game plays the frame, on
        // QUIT once the game has heard the press.
        const uint64_t frames_before = engine.clock().frame_count();
        // For a window 320 wide this is (80, 2), at the very top where the prompt is, away from
        // QUIT.
        if (second_on_prompt) click(window_->width() / 4, 2);
        else click(x, y);
        rt::run_in_window(engine, *window_, desktop, {.frames = 100});
        // A second click on QUIT makes the game ask again, which counts as another confirmation
        // shown; a click on the prompt never gets to the game.
        EXPECT_EQ(engine.vr().quit_confirmations_shown(), second_on_prompt ? 1 : 2);
        EXPECT_TRUE(engine.quit_requested());
        EXPECT_EQ(engine.exit_status(), 0);
        EXPECT_EQ(engine.clock().frame_count(), frames_before + (second_on_prompt ? 0 : 1));
    }
}

}  // namespace
