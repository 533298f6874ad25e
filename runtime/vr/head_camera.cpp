#include "runtime/vr/head_camera.h"

#include <array>

#include "runtime/base/handle.h"
#include "runtime/base/services.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"

namespace rt {
namespace {

// The eye points of the last few head cameras met, so a scene that switches between cameras
// keeps each one's own eye point rather than one that has already been moved.
struct EyePoint {
    Ref<SceneObject> camera;
    VrPose eye;
};
struct HeadCameraState {
    Ref<SceneObject> current;
    uint64_t searched_at = ~uint64_t{0};  // detail::structure_clock at the last search
    // The last placement: the pose asked for and what the camera held right after, so a camera
    // left where it was put is not written again (the transform normalises what it is given).
    Ref<SceneObject> placed;
    VrPose placed_for;
    VrPose placed_as;
    std::array<EyePoint, 4> known{};
    size_t next_slot = 0;
};

HeadCameraState& state() {
    static HeadCameraState s;
    return s;
}

// Asked a few times a frame: keep the camera while it stays the active head camera, and the
// lack of one until the objects change, rather than scanning every object each time.
SceneObject* find_camera() {
    HeadCameraState& s = state();
    SceneObject* c = s.current.get();
    if (c && c->active_in_hierarchy() && c->compare_tag("MainCamera")) return c;
    if (s.searched_at == detail::structure_clock) return nullptr;
    World* world = detail::services().world;
    c = world ? world->find_with_tag("MainCamera") : nullptr;
    s.current = c;
    s.searched_at = detail::structure_clock;
    return c;
}

const VrPose& eye_point_of(SceneObject& camera) {
    HeadCameraState& s = state();
    for (const EyePoint& known : s.known)
        if (known.camera.get() == &camera) return known.eye;
    EyePoint& slot = s.known[s.next_slot];
    s.next_slot = (s.next_slot + 1) % s.known.size();
    slot = {&camera, {camera.local_position(), camera.local_rotation()}};
    return slot.eye;
}

}  // namespace

SceneObject* head_camera() { return find_camera(); }

VrPose head_camera_eye_point() {
    SceneObject* camera = find_camera();
    return camera ? eye_point_of(*camera) : VrPose{};
}

VrPose head_camera_pose(VrPose head) {
    const VrPose eye = head_camera_eye_point();
    // A head at rest leaves the eye point's values exactly as the scene wrote them.
    const Vec3 position = head.position == Vec3{} ? eye.position : eye.position + eye.rotation * head.position;
    const Quat rotation = head.rotation == Quat{} ? eye.rotation : normalize(eye.rotation * head.rotation);
    return {position, rotation};
}

void place_head_camera(const VrRuntime& vr) {
    SceneObject* camera = find_camera();
    if (!camera) return;
    const VrPose pose = head_camera_pose(vr.head_pose());
    HeadCameraState& s = state();
    const VrPose now{camera->local_position(), camera->local_rotation()};
    if (s.placed.get() == camera && s.placed_for == pose && s.placed_as == now) return;
    // Writing an unchanged pose would still mark the camera (and its children) as moved.
    if (now.position != pose.position) camera->set_local_position(pose.position);
    if (now.rotation != pose.rotation) camera->set_local_rotation(pose.rotation);
    s.placed = camera;
    s.placed_for = pose;
    s.placed_as = {camera->local_position(), camera->local_rotation()};
}

}  // namespace rt
