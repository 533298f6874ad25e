// The head camera: the object tagged "MainCamera", which the VR runtime's head pose moves.
//
// The scene places the camera where a player standing in the rig has their eyes: that pose,
// relative to the camera's parent (the tracking origin, see runtime/pointer/pointer.h), or in
// the world when it has no parent, is the *eye point*. Each frame, right after the VR snapshot
// and before the pointer's ray, the camera is set to the eye point moved by the head pose:
// a head at the tracking origin facing +z (what the scripted backend reports until a script
// changes it, and what recentering makes of the current head) sees exactly the scene's view.
//
// The eye point is taken from the camera the first time it is met, before it is first moved; a
// camera that the game moves itself is moved back by the next frame.
#pragma once

#include "runtime/vr/vr.h"

namespace rt {

class SceneObject;

/// The active head camera, or null when the loaded scenes have none.
SceneObject* head_camera();
/// The head camera's eye point relative to its parent; no offset and no turn when there is
/// no head camera.
VrPose head_camera_eye_point();
/// Where the head camera sits relative to its parent for `head`, a recentered head pose: the
/// eye point moved by it. This is also the camera's pose in the controllers' tracking space.
VrPose head_camera_pose(VrPose head);

/// Moves the head camera to head_camera_pose(vr.head_pose()). The engine calls it once a frame
/// (frame step 3); it allocates nothing and leaves an unmoved camera untouched.
void place_head_camera(const VrRuntime& vr);

}  // namespace rt
