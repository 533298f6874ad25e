/*
 * Derives world transforms from local ones by walking up the parents on every call, and converts
 * world values back to local ones when they are set. No world pose is cached here, so a read costs
 * more the deeper the object sits.
 */
#include "runtime/object/scene_object.h"

#include "runtime/object/world.h"

namespace rt {
namespace {

struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

// Recurses to the root, then applies scale, rotation and translation at each level. With an
// unrotated parent at x 10 and scale 2, local x 3 gives 10 + 2 * 3 = 16.
Pose world_pose(const SceneObject& o) {
    if (!o.parent()) return {o.local_position(), o.local_rotation(), o.local_scale()};
    Pose p = world_pose(*o.parent());
    return {p.position + p.rotation * rt::scale(p.scale, o.local_position()), p.rotation * o.local_rotation(),
            rt::scale(p.scale, o.local_scale())};
}

// A zero scale cannot be undone, so that axis becomes 0 instead of infinity or NaN.
float safe_divide(float a, float b) { return b != 0 ? a / b : 0; }

}  // namespace

void SceneObject::set_active(bool active) {
    if (live_) world().set_active(*this, active);
    else active_self_ = active;
}

void SceneObject::set_parent(SceneObject* parent) { world().set_parent(*this, parent); }

Vec3 SceneObject::world_position() const { return world_pose(*this).position; }
Quat SceneObject::world_rotation() const { return world_pose(*this).rotation; }
Vec3 SceneObject::world_scale() const { return world_pose(*this).scale; }

void SceneObject::world_transform(Vec3& position, Quat& rotation, Vec3& scale) const {
    const Pose p = world_pose(*this);
    position = p.position;
    rotation = p.rotation;
    scale = p.scale;
}

Vec3 SceneObject::transform_point(Vec3 local) const {
    Pose p = world_pose(*this);
    return p.position + p.rotation * rt::scale(p.scale, local);
}

void SceneObject::set_world_position(Vec3 position) {
    touch_transform();
    if (!parent_) {
        local_position_ = position;
        return;
    }
    Pose p = world_pose(*parent_);
    // Undoes the parent's pose in reverse order; the conjugate is the inverse only for a unit
    // rotation.
    Vec3 v = conjugate(p.rotation) * (position - p.position);
    local_position_ = {safe_divide(v.x, p.scale.x), safe_divide(v.y, p.scale.y), safe_divide(v.z, p.scale.z)};
}

void SceneObject::set_world_rotation(Quat rotation) {
    touch_transform();
    local_rotation_ = parent_ ? normalize(conjugate(parent_->world_rotation()) * rotation) : normalize(rotation);
}

void SceneObject::attach(std::unique_ptr<Component> part) {
    // Set before the move below, which leaves the pointer null.
    part->object_ = this;
    parts_.push_back(std::move(part));
}

void SceneObject::attach_live(Component& part) { world().attach_live(part); }

}  // namespace rt
