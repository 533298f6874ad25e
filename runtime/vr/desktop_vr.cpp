#include "runtime/vr/desktop_vr.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/services.h"
#include "runtime/vr/head_camera.h"

namespace rt {
namespace {
constexpr float pi = 3.14159265358979f;
constexpr float to_radians = pi / 180.0f;

// Where the pointer starts and which way is straight through the screen's centre, in raw
// tracking space: the head camera, wherever the scene's eye point puts it. Without a running
// VR runtime (a backend on its own) that is the head itself.
VrPose camera_in_raw_space(VrPose raw_head) {
    VrRuntime* vr = detail::services().vr;
    if (!vr) return raw_head;
    const VrPose origin = vr->raw_pose({});
    const Quat back = conjugate(origin.rotation);
    const VrPose head{back * (raw_head.position - origin.position), normalize(back * raw_head.rotation)};
    return vr->raw_pose(head_camera_pose(head));
}
}  // namespace

DesktopVr::DesktopVr(DesktopVrSettings settings) : settings_(settings) {
    if (settings_.hand == Hand::none) settings_.hand = Hand::right;
}

void DesktopVr::set_view(float vertical_fov_degrees, float aspect) {
    if (vertical_fov_degrees > 0 && vertical_fov_degrees < 180)
        tan_half_fov_ = std::tan(vertical_fov_degrees * 0.5f * to_radians);
    if (aspect > 0) aspect_ = aspect;
}

void DesktopVr::set_cursor(float x, float y) {
    cursor_x_ = std::clamp(x, -1.0f, 1.0f);
    cursor_y_ = std::clamp(y, -1.0f, 1.0f);
}

void DesktopVr::set_mouse_button(MouseButton button, bool down) {
    (button == MouseButton::left ? left_down_ : right_down_) = down;
    if (button == MouseButton::left && down) {
        left_pressed_ = true;
        if (quit_prompt_open() && cursor_y_ >= quit_prompt_bottom) quit_requested_ = true;
    }
}

void DesktopVr::show_quit_confirmation() {
    if (quit_prompt_open()) quit_requested_ = true;
    else prompt_left_ = settings_.quit_prompt_seconds;
}

void DesktopVr::set_focus(bool focused) {
    focused_ = focused;
    if (!focused) left_down_ = right_down_ = false;
}

void DesktopVr::mouse_moved(float dx, float dy) {
    if (!right_down_) return;
    yaw_ = std::remainder(yaw_ + dx * settings_.degrees_per_pixel, 360.0f);
    pitch_ = std::clamp(pitch_ + dy * settings_.degrees_per_pixel, -settings_.max_pitch_degrees,
                        settings_.max_pitch_degrees);
}

void DesktopVr::key_pressed(DesktopKey key) {
    switch (key) {
        case DesktopKey::escape:
            if (quit_prompt_open()) {
                quit_requested_ = true;
            } else {
                // The game's own request, so the runtime counts it; it comes back here unless
                // this backend is not the one the runtime reads.
                if (VrRuntime* vr = detail::services().vr) vr->show_quit_confirmation();
                if (!quit_prompt_open()) show_quit_confirmation();
            }
            break;
        case DesktopKey::enter:
            if (quit_prompt_open()) quit_requested_ = true;
            break;
        case DesktopKey::recenter: recenter_view(); break;
        case DesktopKey::nod: nod(); break;
    }
}

void DesktopVr::recenter_view() {
    // The head turns rather than the origin moving, so a recording of the run holds the turn.
    float facing = 0;
    if (const VrRuntime* vr = detail::services().vr) {
        const Vec3 forward = vr->raw_pose({}).rotation * Vec3{0, 0, 1};
        facing = std::atan2(forward.x, forward.z) / to_radians;
    }
    yaw_ = facing;
    pitch_ = 0;
}

void DesktopVr::nod() {
    if (nod_time_ < 0) nod_time_ = 0;
}

void DesktopVr::read(VrInput& out, float elapsed) {
    elapsed = std::max(elapsed, 0.0f);
    if (prompt_left_ > 0) prompt_left_ = std::max(prompt_left_ - elapsed, 0.0f);
    // The nod dips the head and brings it back on half a sine wave.
    float nod_pitch = 0;
    if (nod_time_ >= 0) {
        nod_time_ += elapsed;
        if (nod_time_ >= settings_.nod_seconds) nod_time_ = -1;
        else nod_pitch = settings_.nod_degrees * std::sin(pi * nod_time_ / settings_.nod_seconds);
    }
    // Positive pitch about +x looks down.
    const Quat head = normalize(angle_axis(yaw_ * to_radians, {0, 1, 0}) *
                                angle_axis((pitch_ + nod_pitch) * to_radians, {1, 0, 0}));
    out = VrInput{};
    out.headset_type = settings_.headset_type;
    out.head = {{0, 0, 0}, head};
    out.centre_eye_rotation = head;
    out.dominant_hand = settings_.hand;
    out.active = settings_.hand == Hand::left ? left_hand_controller : right_hand_controller;
    out.input_focus = focused_;
    out.vr_focus = focused_;

    // Through the cursor on the camera's image plane, one unit ahead.
    const VrPose camera = camera_in_raw_space(out.head);
    const Vec3 through{cursor_x_ * tan_half_fov_ * aspect_, cursor_y_ * tan_half_fov_, 1};
    ControllerInput& pointer = out.controller(settings_.hand);
    pointer.pose = {camera.position, normalize(camera.rotation * look_rotation(through))};
    // A click quicker than a frame still shows as held for one frame, so it is a press.
    const bool trigger = left_down_ || left_pressed_;
    left_pressed_ = false;
    if (trigger) {
        pointer.held = bit(Button::trigger);
        pointer.touched = bit(Button::trigger);
        pointer.near_touched = bit(Button::trigger);
        pointer.axes[static_cast<size_t>(Axis::trigger)] = 1;
    }
}

}  // namespace rt
