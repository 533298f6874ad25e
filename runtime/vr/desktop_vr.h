// The desktop stand-in for a headset: the window feeds it the mouse and keyboard, and it turns
// them into the head and pointer-controller state the game reads.
//
// - The head stands at the tracking origin, so the head camera sees from the scene's eye point
//   (runtime/vr/head_camera.h); dragging with the right button turns it (yaw and pitch), the
//   nod key dips it briefly, the recenter key makes it look straight ahead again, and so does
//   every scene that replaces the loaded ones, so each new scene opens facing its own way.
// - The pointer controller starts at the head camera and points through the cursor, so what is
//   under the cursor is what the pointer hits; the left mouse button is its trigger.
// - Escape asks for the quit confirmation, the same request the game makes
//   (rt::vr().show_quit_confirmation()); on the desktop it opens a prompt along the top of the
//   window, and while it is open a second Escape, Enter, a click on the prompt or the game asking
//   again (its quit button pressed a second time) quits. The prompt closes by itself after a few
//   seconds.
// - Window focus is both input and VR focus, so a tethered headset type pauses without it.
#pragma once

#include <cstdint>

#include "runtime/vr/vr.h"

namespace rt {

struct DesktopVrSettings {
    /// The hand whose controller the mouse drives; reported as the dominant hand.
    Hand hand = Hand::right;
    /// The headset type reported: 0 for none, 4096 to 4098 to play as a tethered headset.
    int32_t headset_type = headset_none;
    /// Head turn per pixel of right-button drag.
    float degrees_per_pixel = 0.25f;
    /// The head never tilts further up or down than this.
    float max_pitch_degrees = 80;
    /// How far down a nod dips the head, and how long it takes there and back.
    float nod_degrees = 25;
    float nod_seconds = 0.4f;
    /// How long the quit prompt waits for its confirmation, in real seconds.
    float quit_prompt_seconds = 4;
};

enum class MouseButton : uint8_t { left, right };

/// The keys the desktop backend gives a meaning to (the window maps its key codes to them).
enum class DesktopKey : uint8_t {
    escape,    // asks to quit; confirms the quit prompt
    enter,     // confirms the quit prompt
    recenter,  // R: look straight ahead
    nod,       // N: nod the head
};

class DesktopVr : public VrBackend {
public:
    explicit DesktopVr(DesktopVrSettings settings = {});

    // --- Fed by the window ---
    /// The camera's vertical field of view and the window's width / height.
    void set_view(float vertical_fov_degrees, float aspect);
    /// The cursor in normalised window coordinates: -1 left or bottom, 1 right or top.
    void set_cursor(float x, float y);
    /// A left press is read as held by the next frame even if released before it. A left press
    /// on the open quit prompt (the cursor at quit_prompt_bottom or above) confirms it.
    void set_mouse_button(MouseButton button, bool down);
    /// Mouse movement in pixels (y grows downwards); turns the head while the right button is down.
    void mouse_moved(float dx, float dy);
    void key_pressed(DesktopKey key);
    /// Level, facing the way the tracking origin faces (straight ahead since the last recenter).
    void recenter_view();
    /// Starts one nod (ignored while a nod is under way).
    void nod();
    /// The window's close button: quits without a prompt.
    void request_quit() { quit_requested_ = true; }
    /// The window gained or lost focus; both input and VR focus follow it. Losing it lets go of
    /// the mouse buttons, whose release the window will not see.
    void set_focus(bool focused);

    // --- Read by the window and the app ---
    /// The player quit: closed the window or confirmed the quit prompt.
    bool quit_requested() const { return quit_requested_; }
    bool quit_prompt_open() const { return prompt_left_ > 0; }
    /// Real seconds until the open quit prompt closes by itself; 0 when it is closed.
    float quit_prompt_seconds_left() const { return prompt_left_; }
    float yaw_degrees() const { return yaw_; }
    float pitch_degrees() const { return pitch_; }
    const DesktopVrSettings& settings() const { return settings_; }

    void read(VrInput& out, float elapsed) override;
    /// Looks straight ahead (recenter_view), so the new scene is seen the way it faces.
    void scene_replaced() override { recenter_view(); }
    /// Opens the quit prompt; asked again while it is open, the player confirmed it: quits.
    void show_quit_confirmation() override;

    /// The quit prompt shows along the top of the window, down to this height in the cursor's
    /// normalised coordinates (1 is the top edge): its line of text and the red band above it.
    static constexpr float quit_prompt_bottom = 0.9f;

private:
    DesktopVrSettings settings_;
    float tan_half_fov_ = 0.57735f;  // 60 degrees
    float aspect_ = 16.0f / 9.0f;
    float cursor_x_ = 0, cursor_y_ = 0;
    bool left_down_ = false, right_down_ = false;
    bool left_pressed_ = false;  // went down since the last read
    float yaw_ = 0, pitch_ = 0;
    float nod_time_ = -1;  // seconds into the current nod; negative while not nodding
    float prompt_left_ = 0;
    bool focused_ = true;
    bool quit_requested_ = false;
};

}  // namespace rt
