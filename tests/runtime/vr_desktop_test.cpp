// The desktop backend: the pointer ray through the cursor, the mouse buttons, turning the head
// by dragging, the nod, recentering the view, focus and quitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "runtime/vr/desktop_vr.h"
#include "tests/support/expect_math.h"

namespace {

using rt::Button;
using rt::DesktopVr;
using rt::Hand;
using rt::MouseButton;
using rt::Vec3;
using rt::VrInput;

constexpr float degrees = 3.14159265358979f / 180.0f;

using test::expect_near;

// The default step is one frame at 90 Hz. Tests that depend on time pass their own step, because
// reading is what moves the nod and the prompt's wait along. The input starts fresh on each call,
// so nothing from an earlier read can leak into a check.
VrInput read(DesktopVr& desktop, float elapsed = 1.0f / 90) {
    VrInput in;
    desktop.read(in, elapsed);
    return in;
}

// Turns the forward axis, +z, by the controller's rotation. The default hand suits a DesktopVr
// built without settings, whose pointer these tests find on the right.
Vec3 pointer_direction(const VrInput& in, Hand hand = Hand::right) {
    return in.controller(hand).pose.rotation * Vec3{0, 0, 1};
}

Vec3 head_forward(const VrInput& in) { return in.head.rotation * Vec3{0, 0, 1}; }

// The cursor runs from -1 to 1 across the window, with y upwards, and fov is the vertical angle in
// degrees. The expected direction is (x * aspect * tan(fov / 2), y * tan(fov / 2), 1).
struct CursorCase {
    float x, y, fov, aspect;
    Vec3 direction;  // before normalising
};

TEST(DesktopVr, ThePointerGoesFromTheHeadThroughTheCursor) {
    // Half of the 60 degree field of view. The 90 degree cases need no factor, since tan(45
    // degrees) is 1. For the cursor at (0.5, -0.25) with aspect 1.5, x becomes 0.5 * 1.5 * t30 =
    // 0.75 * t30 and y becomes -0.25 * t30.
    const float t30 = std::tan(30 * degrees);
    const CursorCase cases[] = {
        {0, 0, 60, 16.0f / 9, {0, 0, 1}},
        {1, 0, 90, 1, {1, 0, 1}},
        {0, 1, 90, 1, {0, 1, 1}},
        {-1, -1, 60, 2, {-2 * t30, -t30, 1}},
        {0.5f, -0.25f, 60, 1.5f, {0.75f * t30, -0.25f * t30, 1}},
        {3, 0, 90, 1, {1, 0, 1}},  // off the window: held at its edge
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.x << ", " << c.y);
        DesktopVr desktop;
        desktop.set_view(c.fov, c.aspect);
        desktop.set_cursor(c.x, c.y);
        const VrInput in = read(desktop);
        expect_near(pointer_direction(in), rt::normalize(c.direction));
        // The ray has to start at the eye itself. From a hand held to one side it would meet the
        // point under the cursor at one distance and miss it at others.
        expect_near(in.right.pose.position, in.head.position);
        expect_near(in.head.position, {0, 0, 0});  // standing at the scene's eye point
    }
}

TEST(DesktopVr, RightDragTurnsTheHeadAndThePointerWithIt) {
    DesktopVr desktop;  // 0.25 degrees a pixel, pitch held within 80 degrees
    desktop.mouse_moved(200, 0);  // no button down: nothing turns
    expect_near(head_forward(read(desktop)), {0, 0, 1});

    desktop.set_mouse_button(MouseButton::right, true);
    // 360 pixels at 0.25 degrees each. The cursor was not set, so it is still in the middle of the
    // view and the pointer has to match the head's forward direction.
    desktop.mouse_moved(360, 0);  // 90 degrees to the right
    VrInput in = read(desktop);
    expect_near(head_forward(in), {1, 0, 0});
    expect_near(pointer_direction(in), {1, 0, 0});

    // Yaw goes from 90 to 90 - 180 * 0.25 = 45, and pitch from 0 to 120 * 0.25 = 30. Moving the
    // mouse down is positive and so is looking down, which is why the expected y below is minus
    // the sine of the pitch.
    desktop.mouse_moved(-180, 120);  // back 45, down 30
    in = read(desktop);
    expect_near(head_forward(in), {std::sin(45 * degrees) * std::cos(30 * degrees), -std::sin(30 * degrees),
                                   std::cos(45 * degrees) * std::cos(30 * degrees)});
    EXPECT_NEAR(desktop.yaw_degrees(), 45, 1e-3);
    EXPECT_NEAR(desktop.pitch_degrees(), 30, 1e-3);

    // 4000 pixels would be 1000 degrees; the pitch stops at 80. The way back, 2000 degrees up,
    // stops at -80.
    desktop.mouse_moved(0, 4000);  // far past the floor
    EXPECT_NEAR(desktop.pitch_degrees(), 80, 1e-3);
    desktop.mouse_moved(0, -8000);
    EXPECT_NEAR(desktop.pitch_degrees(), -80, 1e-3);

    desktop.set_mouse_button(MouseButton::right, false);
    // Were the drag still on, these 100 pixels would bring the pitch up from -80 to -55.
    desktop.mouse_moved(100, 100);
    EXPECT_NEAR(desktop.pitch_degrees(), -80, 1e-3);

    // The yaw of 45 and the pitch of -80 both have to go for the head to face +z again.
    desktop.recenter_view();
    expect_near(head_forward(read(desktop)), {0, 0, 1});
}

TEST(DesktopVr, TheLeftButtonIsTheTriggerOfTheChosenHand) {
    for (Hand hand : {Hand::right, Hand::left}) {
        SCOPED_TRACE(static_cast<int>(hand));
        rt::DesktopVrSettings settings;
        settings.hand = hand;
        DesktopVr desktop(settings);
        const Hand other = hand == Hand::left ? Hand::right : Hand::left;
        VrInput in = read(desktop);
        EXPECT_EQ(in.dominant_hand, hand);
        // The whole set is compared, so the other hand's controller must not be reported as
        // active.
        EXPECT_EQ(in.active, hand == Hand::left ? rt::left_hand_controller : rt::right_hand_controller);
        EXPECT_EQ(in.controller(hand).held, 0u);

        desktop.set_mouse_button(MouseButton::left, true);
        in = read(desktop);
        EXPECT_EQ(in.controller(hand).held, rt::bit(Button::trigger));
        EXPECT_EQ(in.controller(hand).axes[static_cast<size_t>(rt::Axis::trigger)], 1.0f);
        EXPECT_EQ(in.controller(other).held, 0u);

        // The right button goes down before the left one comes up, so the next read sees the right
        // button alone. It must show neither a held button nor a trigger value.
        desktop.set_mouse_button(MouseButton::right, true);  // dragging is no press
        desktop.set_mouse_button(MouseButton::left, false);
        in = read(desktop);
        EXPECT_EQ(in.controller(hand).held, 0u);
        EXPECT_EQ(in.controller(hand).axes[static_cast<size_t>(rt::Axis::trigger)], 0.0f);
    }
}

TEST(DesktopVr, ANodDipsTheHeadAndBringsItBack) {
    DesktopVr desktop;  // 25 degrees down and back in 0.4 s
    desktop.nod();
    VrInput in = read(desktop, 0.1f);
    EXPECT_NEAR(head_forward(in).y, -std::sin(25 * std::sin(3.14159265f * 0.25f) * degrees), 1e-4);
    in = read(desktop, 0.1f);
    EXPECT_NEAR(head_forward(in).y, -std::sin(25 * degrees), 1e-4);  // the bottom of the nod
    // The curve is symmetrical, so a nod restarted here would also stand at 17.7 degrees after the
    // next read. The read after that tells them apart: level if this call was ignored, 25 degrees
    // down if it started the nod over.
    desktop.nod();  // already nodding: no second nod on top
    in = read(desktop, 0.1f);
    EXPECT_NEAR(head_forward(in).y, -std::sin(25 * std::sin(3.14159265f * 0.75f) * degrees), 1e-4);
    in = read(desktop, 0.1f);
    expect_near(head_forward(in), {0, 0, 1});
    in = read(desktop, 0.1f);
    expect_near(head_forward(in), {0, 0, 1});
    // The pitch kept for the view is separate from the nod's dip, so dragging carries on from
    // where it was.
    EXPECT_NEAR(desktop.pitch_degrees(), 0, 1e-6);  // the nod never moves the view for good
}

TEST(DesktopVr, FocusAndQuitting) {
    DesktopVr desktop;
    EXPECT_TRUE(read(desktop).input_focus);
    desktop.set_focus(false);
    VrInput in = read(desktop);
    EXPECT_FALSE(in.input_focus);
    // Losing the window's focus takes away both flags, and regaining it gives VR focus back.
    EXPECT_FALSE(in.vr_focus);
    desktop.set_focus(true);
    EXPECT_TRUE(read(desktop).vr_focus);

    DesktopVr closed;
    closed.request_quit();  // the window's close button needs no confirmation
    EXPECT_TRUE(closed.quit_requested());
}

// What the player does while the quit prompt is open.
enum class Answer { escape, enter, nod, game_asks, click_on_prompt, click_below_prompt };

// Gives one answer through the same calls the window and the game use, with no read in between.
// The caller checks the outcome at once, so an answer has to count when its event arrives and not
// at the next frame.
void answer(DesktopVr& desktop, Answer a) {
    switch (a) {
        case Answer::escape: desktop.key_pressed(rt::DesktopKey::escape); break;
        case Answer::enter: desktop.key_pressed(rt::DesktopKey::enter); break;
        case Answer::nod: desktop.key_pressed(rt::DesktopKey::nod); break;
        case Answer::game_asks: desktop.show_quit_confirmation(); break;  // the menu's quit button again
        case Answer::click_on_prompt:
        case Answer::click_below_prompt:
            // The two clicks differ in height alone. With y = 1 at the top of the window, 0.95
            // lands on the prompt and 0.85 just under it, so the prompt's lower edge must stay
            // between the two.
            desktop.set_cursor(-0.5f, a == Answer::click_on_prompt ? 0.95f : 0.85f);
            desktop.set_mouse_button(MouseButton::left, true);
            desktop.set_mouse_button(MouseButton::left, false);
            break;
    }
}

TEST(DesktopVr, TheQuitConfirmationIsAPromptThatASecondAnswerConfirms) {
    struct Case {
        const char* name;
        bool game_asks;           // the game asks (ExitGame) rather than the player pressing Escape
        float wait;               // real seconds before the answer
        Answer second;
        bool quits;
    };
    // The waits of 3.9 and 4.1 seconds sit on either side of the prompt's 4 second limit. Changing
    // that limit means changing these numbers too.
    const Case cases[] = {
        {"Escape twice", false, 1, Answer::escape, true},
        {"Escape, then Enter", false, 3.9f, Answer::enter, true},
        {"the game asks, then Enter", true, 0, Answer::enter, true},
        {"the game asks, then Escape", true, 2, Answer::escape, true},
        {"the game asks twice: its quit button pressed again", true, 1, Answer::game_asks, true},
        {"Escape, then the game's quit button", false, 3.9f, Answer::game_asks, true},
        {"the game asks, then a click on the prompt", true, 1, Answer::click_on_prompt, true},
        {"Escape, then a click on the prompt", false, 0, Answer::click_on_prompt, true},
        {"a click below the prompt is a press in the game", true, 1, Answer::click_below_prompt, false},
        {"too late: Escape only asks again", false, 4.1f, Answer::escape, false},
        {"too late for Enter", false, 4.1f, Answer::enter, false},
        {"too late: the game only asks again", true, 4.1f, Answer::game_asks, false},
        {"too late for a click on where the prompt was", true, 4.1f, Answer::click_on_prompt, false},
        {"other keys do not confirm", false, 0, Answer::nod, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopVr desktop;  // the prompt waits 4 seconds
        // With no prompt open, Enter and a click where the prompt would be must neither open it
        // nor quit. The click also leaves the cursor on the prompt's place, with the button up
        // again.
        desktop.key_pressed(rt::DesktopKey::enter);  // nothing to confirm yet
        answer(desktop, Answer::click_on_prompt);
        EXPECT_FALSE(desktop.quit_prompt_open());
        EXPECT_FALSE(desktop.quit_requested());
        if (c.game_asks) desktop.show_quit_confirmation();
        else desktop.key_pressed(rt::DesktopKey::escape);
        EXPECT_TRUE(desktop.quit_prompt_open());
        EXPECT_FALSE(desktop.quit_requested());
        // Passes the wait in steps of at most 0.1 s, the last one cut short so the total does not
        // overshoot. The 1e-4 margin keeps rounding in t from adding a tiny extra step, and a wait
        // of 0 reads no frame at all.
        for (float t = 0; t < c.wait - 1e-4f; t += 0.1f) read(desktop, std::min(0.1f, c.wait - t));
        answer(desktop, c.second);
        EXPECT_EQ(desktop.quit_requested(), c.quits);
        // Escape and the game's request open the prompt as well as confirm it, so when they come
        // too late they start a new wait. The other answers that do not quit are not checked for
        // this.
        if (!c.quits && (c.second == Answer::escape || c.second == Answer::game_asks)) {
            EXPECT_TRUE(desktop.quit_prompt_open());  // asked again
        }
    }
}

}  // namespace
