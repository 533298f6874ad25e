// The desktop stand-in for a headset: the window feeds it the mouse and keyboard, and it turns
// them into the head and pointer-controller state the game reads. The pointer controller sits
// at the head and points from the camera through the cursor, so what is under the cursor is
// what the pointer hits; the left mouse button is its trigger, dragging with the right button
// turns the head.
#pragma once

#include "runtime/vr/vr.h"

namespace rt {

struct DesktopVrSettings {
    /// The hand whose controller the mouse drives; reported as the dominant hand.
    Hand hand = Hand::right;
    /// Height of the head above the tracking origin, in metres.
    float head_height = 1.7f;
    /// Head turn per pixel of right-button drag.
    float degrees_per_pixel = 0.25f;
    /// The head never tilts further up or down than this.
    float max_pitch_degrees = 80;
    /// How far down a nod dips the head, and how long it takes there and back.
    float nod_degrees = 25;
    float nod_seconds = 0.4f;
};

enum class MouseButton : uint8_t { left, right };

class DesktopVr : public VrBackend {
public:
    explicit DesktopVr(DesktopVrSettings settings = {});

    // --- Fed by the window ---
    /// The camera's vertical field of view and the window's width / height.
    void set_view(float vertical_fov_degrees, float aspect);
    /// The cursor in normalised window coordinates: -1 left or bottom, 1 right or top.
    void set_cursor(float x, float y);
    void set_mouse_button(MouseButton button, bool down);
    /// Mouse movement in pixels (y grows downwards); turns the head while the right button is down.
    void mouse_moved(float dx, float dy);
    /// The recenter key: the head faces straight ahead again.
    void recenter_view();
    /// The head-nod key: starts one nod (ignored while a nod is under way).
    void nod();
    /// The window closed or the quit key was pressed.
    void request_quit() { quit_requested_ = true; }
    /// The window gained or lost focus; both input and VR focus follow it.
    void set_focus(bool focused) { focused_ = focused; }

    // --- Read by the window and the app ---
    /// The player asked to quit, or the game showed the quit confirmation.
    bool quit_requested() const { return quit_requested_; }
    float yaw_degrees() const { return yaw_; }
    float pitch_degrees() const { return pitch_; }

    void read(VrInput& out, float elapsed) override;
    void show_quit_confirmation() override { quit_requested_ = true; }

private:
    DesktopVrSettings settings_;
    float tan_half_fov_ = 0.57735f;  // 60 degrees
    float aspect_ = 16.0f / 9.0f;
    float cursor_x_ = 0, cursor_y_ = 0;
    bool left_down_ = false, right_down_ = false;
    float yaw_ = 0, pitch_ = 0;
    float nod_time_ = -1;  // seconds into the current nod; negative while not nodding
    bool focused_ = true;
    bool quit_requested_ = false;
};

}  // namespace rt
