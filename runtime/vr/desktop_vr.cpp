#include "runtime/vr/desktop_vr.h"

#include <algorithm>
#include <cmath>

namespace rt {
namespace {
constexpr float pi = 3.14159265358979f;
constexpr float to_radians = pi / 180.0f;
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
}

void DesktopVr::mouse_moved(float dx, float dy) {
    if (!right_down_) return;
    yaw_ = std::remainder(yaw_ + dx * settings_.degrees_per_pixel, 360.0f);
    pitch_ = std::clamp(pitch_ + dy * settings_.degrees_per_pixel, -settings_.max_pitch_degrees,
                        settings_.max_pitch_degrees);
}

void DesktopVr::recenter_view() {
    yaw_ = 0;
    pitch_ = 0;
}

void DesktopVr::nod() {
    if (nod_time_ < 0) nod_time_ = 0;
}

void DesktopVr::read(VrInput& out, float elapsed) {
    // The nod dips the head and brings it back on half a sine wave.
    float nod_pitch = 0;
    if (nod_time_ >= 0) {
        nod_time_ += std::max(elapsed, 0.0f);
        if (nod_time_ >= settings_.nod_seconds) nod_time_ = -1;
        else nod_pitch = settings_.nod_degrees * std::sin(pi * nod_time_ / settings_.nod_seconds);
    }
    // Positive pitch about +x looks down.
    const Quat head = normalize(angle_axis(yaw_ * to_radians, {0, 1, 0}) *
                                angle_axis((pitch_ + nod_pitch) * to_radians, {1, 0, 0}));
    out = VrInput{};
    out.headset_type = headset_none;
    out.head = {{0, settings_.head_height, 0}, head};
    out.centre_eye_rotation = head;
    out.dominant_hand = settings_.hand;
    out.active = settings_.hand == Hand::left ? left_hand_controller : right_hand_controller;
    out.input_focus = focused_;
    out.vr_focus = focused_;

    // Through the cursor on the camera's image plane, one unit ahead.
    const Vec3 through{cursor_x_ * tan_half_fov_ * aspect_, cursor_y_ * tan_half_fov_, 1};
    ControllerInput& pointer = out.controller(settings_.hand);
    pointer.pose = {out.head.position, normalize(head * look_rotation(through))};
    if (left_down_) {
        pointer.held = bit(Button::trigger);
        pointer.touched = bit(Button::trigger);
        pointer.near_touched = bit(Button::trigger);
        pointer.axes[static_cast<size_t>(Axis::trigger)] = 1;
    }
}

}  // namespace rt
