// The game's avatar pose driver: the head turns with the player's head but always stands at
// the origin, the hands go where the controllers are, and the fingers follow the controllers'
// buttons, touches and axes (hand controllers) or trigger and touchpad (tracked remotes).
#pragma once

#include "runtime/platform/avatar.h"
#include "runtime/vr/vr.h"

class Avatar_PositionHold : public rt::AvatarDriver {
public:
    /// Fills the pose frame from this frame's VR input, then poses `sdkAvatar` from it.
    void UpdateTransforms(rt::Avatar& sdkAvatar) override;

private:
    void CalculateCurrentPose();
    /// `controller` is one controller of rt::ControllerSet (left_hand_controller, ...).
    static rt::AvatarControllerPose GetControllerPose(rt::ControllerSet controller);
    static rt::AvatarControllerPose GetWandControllerPose(rt::ControllerSet controller);

    float voiceAmplitude = 0;  // never set: the avatar's mouth stays still
};
