// The pointer layer: each frame (step 3, right after the VR runtime's snapshot) a ray from the
// pointer controller is cast into the scene, and the InteractiveItem it hits raises its events.
//
// - The pointer controller is the VR runtime's pointer hand (the dominant hand's controller, or
//   the only active one). Without input focus there is no ray.
// - Its pose is in tracking space; the tracking origin in the world is the parent of the head
//   camera (the object tagged "MainCamera"), the player's rig, or the world origin when the
//   camera has no parent. The rig's position, rotation and scale apply.
// - The ray takes the nearest collider, triggers ignored, pointer-only colliders included. The item on the hit object, or on its
//   nearest ancestor that has one, is *over*; the item over before gets *out* first.
// - Pressing the trigger raises *down* on the item over (if any); releasing it raises *click*
//   only if the same item is still over, so a press that slides off, or one that began over
//   nothing, clicks nothing. In one frame: out, over, then down or click.
// - An item whose object becomes inactive stops being over without an *out* and forgets a
//   press; items on inactive objects receive nothing.
#pragma once

#include <vector>

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/pointer/interactive_item.h"
#include "runtime/pointer/pointer_event.h"
#include "runtime/pointer/pointer_line.h"
#include "runtime/vr/vr.h"

namespace rt {

class SceneObject;

/// The pointer ray's tracking origin (see above); null for the world origin.
SceneObject* tracking_origin();
/// A tracking-space pose in the world, and back.
VrPose tracking_to_world(VrPose pose);
VrPose world_to_tracking(VrPose pose);

class PointerLayer {
public:
    /// Longest ray, in metres.
    float max_distance = 100;

    /// The item the pointer is over, or null.
    InteractiveItem* current() const { return current_.get(); }
    /// This frame's ray in world space; `has_ray()` is false when there is no pointer controller.
    bool has_ray() const { return has_ray_; }
    Vec3 ray_origin() const { return ray_origin_; }
    Vec3 ray_direction() const { return ray_direction_; }
    Hand hand() const { return hand_; }

    // --- Engine side ---
    /// Casts this frame's ray and raises the events; frame step 3.
    void update(const VrRuntime& vr);
    void forget(InteractiveItem& item);
    void add_line(PointerLine& line);
    void remove_line(PointerLine& line);

private:
    Ref<InteractiveItem> current_;
    Ref<InteractiveItem> pressed_;  // the item the trigger went down on
    bool trigger_held_ = false;
    bool has_ray_ = false;
    Hand hand_ = Hand::none;
    Vec3 ray_origin_;
    Vec3 ray_direction_{0, 0, 1};
    std::vector<PointerLine*> lines_;
};

/// The running engine's pointer layer.
PointerLayer& pointer();

/// Registers InteractiveItem, PointerLine and the pointer bots with the type registry.
void register_pointer_types();

}  // namespace rt
