// The physics components: settings, forces, and how they join and leave the physics world.
#include <algorithm>
#include <type_traits>

#include "runtime/base/services.h"
#include "runtime/physics/physics_internal.h"
#include "runtime/scene/type_registry.h"

namespace rt {

namespace {
// Null while no engine runs (a part destroyed after its engine, which the engine prevents).
PhysicsWorld* current_physics() { return detail::services().physics; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Collider

// Normally a part has left the physics world (its object was deactivated) before it goes; the
// world's last-resort teardown can free objects that are still active.
Collider::~Collider() {
    // The slot is the collider's index in the world's list, so 0 or more means the world still
    // holds a pointer to it, which forget() has to drop before the memory goes.
    if (slot_ >= 0)
        if (PhysicsWorld* p = current_physics()) p->forget(*this);
}

// Once the collider is attached, body_ answers directly. Before that, the object's own RigidBody
// counts, but only if it takes part in physics. Null means the collider stands alone.
RigidBody* Collider::attached_body() const {
    if (body_) return body_;
    if (auto* r = object().get<RigidBody>(); r && r->takes_part()) return r;
    return nullptr;
}

// The flag changes before refresh(), so the world sees the new state when it looks at the object
// again.
void Collider::on_activated() {
    active_ = true;
    physics().refresh(object());
}

void Collider::on_deactivated() {
    active_ = false;
    physics().refresh(object());
}

// While inactive, a setter only stores its value, and the refresh() in on_activated() comes after
// it. While active, the whole object is refreshed, which is why the setters return early on an
// unchanged value.
void Collider::rebuild() {
    if (active_) physics().refresh(object());
}

void Collider::set_center(Vec3 c) {
    if (c == center_) return;
    center_ = c;
    rebuild();
}

void Collider::set_enabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    rebuild();
}

void Collider::set_trigger(bool on) {
    if (on == is_trigger_) return;
    is_trigger_ = on;
    rebuild();
}

void Collider::set_pointer_only(bool on) {
    if (on == pointer_only_) return;
    pointer_only_ = on;
    rebuild();
}

void BoxCollider::set_size(Vec3 s) {
    if (s == size_) return;
    size_ = s;
    rebuild();
}

void SphereCollider::set_radius(float r) {
    if (r == radius_) return;
    radius_ = r;
    rebuild();
}

void CapsuleCollider::set_radius(float r) {
    if (r == radius_) return;
    radius_ = r;
    rebuild();
}

void CapsuleCollider::set_height(float h) {
    if (h == height_) return;
    height_ = h;
    rebuild();
}

// ---------------------------------------------------------------------------------------------
// RigidBody

RigidBody::~RigidBody() {
    if (slot_ >= 0)
        if (PhysicsWorld* p = current_physics()) p->forget(*this);
}

void RigidBody::on_activated() {
    active_ = true;
    physics().refresh(object());
}

void RigidBody::on_deactivated() {
    active_ = false;
    physics().refresh(object());
}

// Without a Bullet body there is nothing to update: the fields keep the values.
void RigidBody::apply_settings() {
    if (bt_body_) physics().body_settings_changed(*this);
}

// Bullet treats a mass of 0 as a static body, so the mass is kept above it: set_mass(0) and
// set_mass(-5) both store 0.0001.
void RigidBody::set_mass(float kg) {
    mass_ = std::max(kg, 0.0001f);
    apply_settings();
}

void RigidBody::set_drag(float d) {
    drag_ = d;
    apply_settings();
}

void RigidBody::set_angular_drag(float d) {
    angular_drag_ = d;
    apply_settings();
}

void RigidBody::set_use_gravity(bool on) {
    use_gravity_ = on;
    apply_settings();
}

void RigidBody::set_continuous(bool on) {
    continuous_ = on;
    apply_settings();
}

void RigidBody::freeze_position(bool x, bool y, bool z) {
    freeze_x_ = x;
    freeze_y_ = y;
    freeze_z_ = z;
    // This trims the stored velocity, the one in use while there is no Bullet body or the body is
    // kinematic. Unfreezing an axis later does not bring its speed back.
    velocity_ = without_frozen_axes(velocity_);
    apply_settings();
}

// With only y frozen, (3, -2, 1) becomes (3, 0, 1).
Vec3 RigidBody::without_frozen_axes(Vec3 v) const {
    return {freeze_x_ ? 0.0f : v.x, freeze_y_ ? 0.0f : v.y, freeze_z_ ? 0.0f : v.z};
}

void RigidBody::set_kinematic(bool on) {
    if (on == is_kinematic_) return;
    // With no Bullet body the stored velocities are already the current ones, so the flag is all
    // that changes.
    if (!bt_body_) {
        is_kinematic_ = on;
        return;
    }
    // Moves made so far land in the mode they were made in.
    physics().sync_transforms();
    // Saved before the flag flips, since velocity() and angular_velocity() read Bullet only while
    // the body is not kinematic; afterwards they would return the old stored values.
    if (on) {
        velocity_ = velocity();
        angular_velocity_ = angular_velocity();
    }
    is_kinematic_ = on;
    apply_settings();
    // From here on Bullet measures a kinematic body's velocity from its moves; starting where it
    // is, it has none yet.
    bt_body_->setInterpolationWorldTransform(bt_body_->getWorldTransform());
    // A body moving at 5 along x stores 5 and hands Bullet 0 on turning kinematic; velocity()
    // still reports 5. Turning back gives Bullet the stored value, including whatever
    // set_velocity() wrote in between.
    bt_body_->setLinearVelocity(on ? btVector3(0, 0, 0) : to_bt(without_frozen_axes(velocity_)));
    bt_body_->setAngularVelocity(on ? btVector3(0, 0, 0) : to_bt(angular_velocity_));
    bt_body_->setInterpolationLinearVelocity(bt_body_->getLinearVelocity());
    bt_body_->setInterpolationAngularVelocity(bt_body_->getAngularVelocity());
}

// Bullet holds the velocity of a dynamic body, and velocity_ may be out of date meanwhile. In
// every other state velocity_ is the value.
Vec3 RigidBody::velocity() const {
    return bt_body_ && !is_kinematic_ ? from_bt(bt_body_->getLinearVelocity()) : velocity_;
}

void RigidBody::set_velocity(Vec3 v) {
    v = without_frozen_axes(v);
    if (bt_body_ && !is_kinematic_) bt_body_->setLinearVelocity(to_bt(v));
    else velocity_ = v;
}

Vec3 RigidBody::angular_velocity() const {
    return bt_body_ && !is_kinematic_ ? from_bt(bt_body_->getAngularVelocity()) : angular_velocity_;
}

// No axes are filtered here: freezing covers movement, not spin.
void RigidBody::set_angular_velocity(Vec3 w) {
    if (bt_body_ && !is_kinematic_) bt_body_->setAngularVelocity(to_bt(w));
    else angular_velocity_ = w;
}

Vec3 RigidBody::position() const { return object().world_position(); }
// The pose is written to the scene object, not to Bullet's transform.
void RigidBody::set_position(Vec3 p) { object().set_world_position(p); }
Quat RigidBody::rotation() const { return object().world_rotation(); }
void RigidBody::set_rotation(Quat q) { object().set_world_rotation(q); }

// A push on a kinematic body, or on one without a Bullet body, is dropped, not kept for later.
void RigidBody::add_force(Vec3 force, ForceMode mode) {
    if (!bt_body_ || is_kinematic_) return;
    const btVector3 f = to_bt(force);
    switch (mode) {
    case ForceMode::force: bt_body_->applyCentralForce(f); break;
    // Bullet divides a force by the mass, so multiplying first cancels it: with mass 2, an
    // acceleration of 3 is applied as a force of 6.
    case ForceMode::acceleration: bt_body_->applyCentralForce(f * mass_); break;
    case ForceMode::impulse: bt_body_->applyCentralImpulse(f); break;
    // Going through set_velocity() drops the frozen axes from the sum.
    case ForceMode::velocity_change: set_velocity(velocity() + force); break;
    }
}

void RigidBody::add_force_at_position(Vec3 force, Vec3 position, ForceMode mode) {
    if (!bt_body_ || is_kinematic_) return;
    const btVector3 f = to_bt(force);
    // Bullet wants the offset from the centre of mass in world axes, not a world point: position
    // (1, 2, 0) on a body at (1, 0, 0) gives (0, 2, 0).
    const btVector3 arm = to_bt(position) - bt_body_->getWorldTransform().getOrigin();
    switch (mode) {
    case ForceMode::force: bt_body_->applyForce(f, arm); break;
    case ForceMode::acceleration: bt_body_->applyForce(f * mass_, arm); break;
    case ForceMode::impulse: bt_body_->applyImpulse(f, arm); break;
    // The mass cancels for the linear part only; the spin gained still depends on the inertia.
    case ForceMode::velocity_change: bt_body_->applyImpulse(f * mass_, arm); break;
    }
}

void RigidBody::add_torque(Vec3 torque, ForceMode mode) {
    if (!bt_body_ || is_kinematic_) return;
    const btVector3 t = to_bt(torque);
    // The angular modes ignore the inertia: turn them into a torque through the inertia tensor.
    const btMatrix3x3& inv = bt_body_->getInvInertiaTensorWorld();
    // A body that cannot be turned about some axis has a zero there in its inverse inertia, so the
    // determinant is 0 and inverse() would divide by it. The acceleration mode then does nothing.
    const bool invertible = std::fabs(inv.determinant()) > 1e-20f;
    switch (mode) {
    case ForceMode::force: bt_body_->applyTorque(t); break;
    case ForceMode::acceleration:
        // Inverting the inverse gives the inertia itself; Bullet multiplies the torque by the
        // inverse again, which leaves an angular acceleration of t.
        if (invertible) bt_body_->applyTorque(inv.inverse() * t);
        break;
    case ForceMode::impulse: bt_body_->applyTorqueImpulse(t); break;
    case ForceMode::velocity_change: bt_body_->setAngularVelocity(bt_body_->getAngularVelocity() + t); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Scene-file fields

void register_physics_types() {
    static bool done = false;
    if (done) return;
    done = true;
    static const Registration<RigidBody> rigid_body("RigidBody", [](auto& t) {
        t.field("mass", &RigidBody::mass_);
        t.field("drag", &RigidBody::drag_);
        t.field("angular_drag", &RigidBody::angular_drag_);
        t.field("use_gravity", &RigidBody::use_gravity_);
        t.field("is_kinematic", &RigidBody::is_kinematic_);
        t.field("continuous", &RigidBody::continuous_);
        t.field("freeze_position_x", &RigidBody::freeze_x_);
        t.field("freeze_position_y", &RigidBody::freeze_y_);
        t.field("freeze_position_z", &RigidBody::freeze_z_);
        // These bind the stored velocities, not the ones Bullet holds for a dynamic body.
        t.field("velocity", &RigidBody::velocity_);
        t.field("angular_velocity", &RigidBody::angular_velocity_);
    });
    // Fields every collider has; member pointers of the base, used on the concrete type.
    auto common = [](auto& t, auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        // A pointer to a base member has the type Collider::*, so the cast gives t.field() a
        // member of the concrete type T.
        t.field("center", static_cast<Vec3 T::*>(&Collider::center_));
        t.field("enabled", static_cast<bool T::*>(&Collider::enabled_));
        t.field("is_trigger", static_cast<bool T::*>(&Collider::is_trigger_));
        t.field("pointer_only", static_cast<bool T::*>(&Collider::pointer_only_));
        t.field("bounce", static_cast<float T::*>(&Collider::bounce_));
        t.field("friction", static_cast<float T::*>(&Collider::friction_));
    };
    // The lambda holds `common`, a local, by reference, so it may run only before this function
    // returns.
    static const Registration<BoxCollider> box("BoxCollider", [&](auto& t) {
        // The null pointer only carries the type for `common` to deduce and is never followed.
        common(t, static_cast<BoxCollider*>(nullptr));
        t.field("size", &BoxCollider::size_);
    });
    static const Registration<SphereCollider> sphere("SphereCollider", [&](auto& t) {
        common(t, static_cast<SphereCollider*>(nullptr));
        t.field("radius", &SphereCollider::radius_);
    });
    static const Registration<CapsuleCollider> capsule("CapsuleCollider", [&](auto& t) {
        common(t, static_cast<CapsuleCollider*>(nullptr));
        t.field("radius", &CapsuleCollider::radius_);
        t.field("height", &CapsuleCollider::height_);
    });
}

}  // namespace rt
