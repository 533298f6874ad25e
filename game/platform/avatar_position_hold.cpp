/*
 * Turns the VR runtime's current state into one pose frame and hands it to the inherited driver
 * code. UpdateTransforms fills current_pose first, since update_transforms_from_pose works from
 * it. The kind of controller decides which of two static helpers describes the buttons and axes;
 * each helper returns its own pose, so the left and right results do not affect each other.
 */
#include "game/platform/avatar_position_hold.h"

#include "runtime/scene/type_registry.h"

namespace {

// Tests the left-hand bits only: a set with neither of them, even an empty one, counts as the
// right hand. Callers therefore pass a single controller.
rt::Hand hand_of(rt::ControllerSet controller) {
    return controller & (rt::left_hand_controller | rt::left_tracked_remote) ? rt::Hand::left : rt::Hand::right;
}

}  // namespace

void Avatar_PositionHold::UpdateTransforms(rt::Avatar& sdkAvatar) {
    CalculateCurrentPose();
    update_transforms_from_pose(sdkAvatar);
}

void Avatar_PositionHold::CalculateCurrentPose() {
    const rt::VrRuntime& vr = rt::vr();
    // Read once, so both hands use the same mapping within a frame.
    const bool remotes = use_tracked_remotes();
    const rt::Quat head = vr.centre_eye_rotation();
    const rt::VrPose left = vr.controller_pose(rt::Hand::left);
    const rt::VrPose right = vr.controller_pose(rt::Hand::right);
    current_pose.head_position = {0, 0, 0};
    current_pose.head_rotation = head;
    current_pose.left_hand_position = left.position;
    current_pose.left_hand_rotation = left.rotation;
    current_pose.right_hand_position = right.position;
    current_pose.right_hand_rotation = right.rotation;
    current_pose.voice_amplitude = voiceAmplitude;
    current_pose.left_controller = remotes ? GetWandControllerPose(rt::left_tracked_remote)
                                           : GetControllerPose(rt::left_hand_controller);
    current_pose.right_controller = remotes ? GetWandControllerPose(rt::right_tracked_remote)
                                            : GetControllerPose(rt::right_hand_controller);
}

rt::AvatarControllerPose Avatar_PositionHold::GetControllerPose(rt::ControllerSet controller) {
    using rt::Button;
    const rt::VrRuntime& vr = rt::vr();
    const rt::Hand hand = hand_of(controller);
    rt::AvatarControllerPose pose;
    // Each input adds its own bit, so several can be reported together: primary and thumbstick
    // held at once set both avatar_button_one and avatar_button_thumbstick.
    if (vr.held(hand, Button::primary)) pose.buttons |= rt::avatar_button_one;
    if (vr.held(hand, Button::secondary)) pose.buttons |= rt::avatar_button_two;
    if (vr.held(hand, Button::start)) pose.buttons |= rt::avatar_button_start;
    if (vr.held(hand, Button::thumbstick)) pose.buttons |= rt::avatar_button_thumbstick;
    if (vr.touched(hand, Button::primary)) pose.touches |= rt::avatar_touch_one;
    if (vr.touched(hand, Button::secondary)) pose.touches |= rt::avatar_touch_two;
    if (vr.touched(hand, Button::thumbstick)) pose.touches |= rt::avatar_touch_thumbstick;
    if (vr.touched(hand, Button::thumb_rest)) pose.touches |= rt::avatar_touch_thumb_rest;
    if (vr.touched(hand, Button::trigger)) pose.touches |= rt::avatar_touch_index;
    // These two bits are inverted: they report a finger that is away from its control. An index
    // finger lifted off the trigger sets the pointing bit, and one resting near it leaves the bit
    // clear.
    if (!vr.near_touched(hand, Button::trigger)) pose.touches |= rt::avatar_touch_pointing;
    if (!vr.near_touched(hand, Button::thumbstick)) pose.touches |= rt::avatar_touch_thumb_up;
    pose.stick_x = vr.axis(hand, rt::Axis::thumbstick_x);
    pose.stick_y = vr.axis(hand, rt::Axis::thumbstick_y);
    pose.index_trigger = vr.axis(hand, rt::Axis::trigger);
    pose.hand_trigger = vr.axis(hand, rt::Axis::grip);
    // The mask keeps only this controller's bits, so the result is non-zero just when it is among
    // the active ones.
    pose.active = vr.active_controllers() & controller;
    return pose;
}

rt::AvatarControllerPose Avatar_PositionHold::GetWandControllerPose(rt::ControllerSet controller) {
    const rt::VrRuntime& vr = rt::vr();
    const rt::Hand hand = hand_of(controller);
    rt::AvatarControllerPose pose;
    // The remote's trigger is reported as button one, not as an axis; index_trigger and
    // hand_trigger keep the values a new pose starts with.
    pose.buttons = vr.held(hand, rt::Button::trigger) ? rt::avatar_button_one : 0;
    // Read on whichever controller is active, so both hands report the same touch.
    pose.touches = vr.touched(vr.pointer_hand(), rt::Button::touchpad) ? rt::avatar_touch_one : 0;
    // The touchpad stands in for the thumbstick, and unlike the touch above it is read for this
    // hand.
    pose.stick_x = vr.axis(hand, rt::Axis::touchpad_x);
    pose.stick_y = vr.axis(hand, rt::Axis::touchpad_y);
    pose.active = vr.active_controllers() & controller;
    return pose;
}

namespace {
const rt::Registration<Avatar_PositionHold> registration("Avatar_PositionHold");
}
