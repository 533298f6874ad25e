// Physics: rigid bodies and box, sphere and capsule colliders on Bullet, stepped at the clock's
// fixed physics step, with collision and trigger events and ray casts.
//
// Physics results are read after the step: the touching and overlapping pairs are worked out
// once Bullet has finished, copied into a per-step event list and then delivered to behaviours
// (Behaviour::on_collision, on_trigger_enter, on_trigger_stay). Nothing of the game runs inside
// Bullet's own callbacks.
//
// - Parts: a RigidBody and the colliders on the *same* object make one body; a collider on an
//   object without a RigidBody is static, even under a body's object. Static colliders follow
//   their object's transform (moved, they jump there; under a moving body, one step behind);
//   bodies write their pose back to their object after every step. Colliders scale with their
//   object's world scale (a box by each axis, a sphere's radius by the largest, a capsule's
//   radius by the larger of x and z and its height by y). Boxes have sharp edges.
// - Taking part: a collider takes part while it is enabled and its object is active in the
//   hierarchy; a body while its object is. Destroyed objects are inactive at once. Joining or
//   leaving, or a change of shape or world scale, rebuilds the object's Bullet objects (that
//   allocates; nothing else in a step does).
// - Moving: a transform change made by game code (SceneObject::set_world_position, ...) moves
//   the body or collider at once: the next step and every ray cast see it.
// - Events (after each step, in this order): a *collision* once when two solid colliders begin
//   to touch, where one of them belongs to a dynamic (non-kinematic) body; a *trigger entry*
//   once when a collider begins to overlap a trigger, and a *trigger stay* every step while it
//   overlaps (the first right after the entry), where one of the two belongs to a body
//   (kinematic counts). Both objects' running behaviours get the event, naming the other
//   collider. Two colliders touch when the narrowphase finds a point at distance 0 or less, or
//   the solver had to push them apart; they overlap when an exact shape test at the end of the
//   step says so, never on bounding boxes alone, or when a continuous body crossed the trigger
//   within the step. Parting and touching again raises a new event.
// - Bounce and friction of two colliders combine as their average. Overlaps are pushed apart
//   without adding speed, and a ball meeting the seam between two boxes side by side bounces
//   as off one wall.
// - Continuous collision: a body with `continuous` set sweeps a sphere (its smallest collider's
//   inner radius, less up to a millimetre) along its motion each step and stops just inside the first
//   solid surface; the bounce follows in the next step with the full speed, so fast balls
//   neither pass through thin colliders nor lose their bounce.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/component.h"

class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;

namespace rt {

class SceneObject;
class RigidBody;
class PhysicsWorld;

/// How RigidBody::add_force reads its vector.
enum class ForceMode : uint8_t {
    force,            ///< newtons; acts over the next step: change of velocity = force × step / mass
    acceleration,     ///< m/s²; acts over the next step, whatever the mass
    impulse,          ///< N·s; at once: change of velocity = impulse / mass
    velocity_change,  ///< m/s; at once, whatever the mass
};

/// Base of the box, sphere and capsule colliders. Settings take effect at once.
class Collider : public Component {
public:
    enum class Shape : uint8_t { box, sphere, capsule };
    ~Collider() override;

    Shape shape() const { return shape_; }
    /// Centre in the object's local space (scaled with it). Default (0, 0, 0).
    Vec3 center() const { return center_; }
    void set_center(Vec3 c);
    /// Default true.
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    /// A trigger reports overlaps and stops nothing. Default false.
    bool is_trigger() const { return is_trigger_; }
    void set_trigger(bool on);
    /// Seen by the pointer's ray alone (a menu button in play, say): it touches nothing, stops
    /// nothing, raises no events, and ray casts pass it by unless they ask for pointer targets.
    /// Default false.
    bool is_pointer_only() const { return pointer_only_; }
    void set_pointer_only(bool on);
    /// Restitution, 0 (no bounce) to 1; two colliders bounce with their average. Default 0.
    float bounce() const { return bounce_; }
    void set_bounce(float b) { bounce_ = b; }
    /// Friction coefficient; two colliders rub with their average. Default 0.6.
    float friction() const { return friction_; }
    void set_friction(float f) { friction_ = f; }

    /// Enabled and on an object active in the hierarchy: it is in the physics world.
    bool takes_part() const { return slot_ >= 0; }
    /// The body this collider belongs to (a RigidBody on the same object), or null if static.
    RigidBody* attached_body() const;

    void on_activated() override;
    void on_deactivated() override;

protected:
    explicit Collider(Shape shape) : shape_(shape) {}
    /// The object's physics parts must be built again (a shape setting changed).
    void rebuild();

private:
    friend class PhysicsWorld;
    friend void register_physics_types();

    Vec3 center_{};
    bool enabled_ = true;
    bool is_trigger_ = false;
    bool pointer_only_ = false;
    float bounce_ = 0;
    float friction_ = 0.6f;
    Shape shape_;
    bool active_ = false;  // between on_activated and on_deactivated

    // Kept by the physics world while the collider takes part.
    btCollisionShape* bt_shape_ = nullptr;   // owned
    btCollisionObject* bt_object_ = nullptr;  // owned: static colliders and triggers only
    RigidBody* body_ = nullptr;               // its body (solid part, or trigger riding on it)
    int32_t child_ = -1;                      // index among the body's solid parts
    int32_t slot_ = -1;                       // index in the world's list of colliders
    uint32_t serial_ = 0;                     // names it in contact pairs; never reused
    uint64_t stamp_ = 0;                      // transform stamp its placement was taken at
    Vec3 built_scale_{1, 1, 1};               // world scale its shape was made for
};

/// A box of `size` (default 1 × 1 × 1 m) about the centre, axis-aligned in the object's space.
class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(Shape::box) {}
    Vec3 size() const { return size_; }
    void set_size(Vec3 s);

private:
    friend void register_physics_types();
    Vec3 size_{1, 1, 1};
};

/// A sphere of `radius` (default 0.5 m) about the centre.
class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(Shape::sphere) {}
    float radius() const { return radius_; }
    void set_radius(float r);

private:
    friend void register_physics_types();
    float radius_ = 0.5f;
};

/// A capsule along the object's y axis: `height` end to end, caps included (default 2 m), and
/// `radius` (default 0.5 m). A height under two radii makes it a sphere.
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() : Collider(Shape::capsule) {}
    float radius() const { return radius_; }
    void set_radius(float r);
    float height() const { return height_; }
    void set_height(float h);

private:
    friend void register_physics_types();
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

/// Makes its object's solid colliders one moving body. Its pose is the object's world pose (the
/// centre of mass at the object's origin). Settings and velocities take effect at once; while
/// the object is inactive they are kept and apply when it is active again.
class RigidBody : public Component {
public:
    ~RigidBody() override;

    /// Kilograms, at least 0.0001. Default 1.
    float mass() const { return mass_; }
    void set_mass(float kg);
    /// Linear drag: the speed decays as e^(−drag × seconds). Default 0.
    float drag() const { return drag_; }
    void set_drag(float d);
    /// Angular drag, the same for the spin. Default 0.05.
    float angular_drag() const { return angular_drag_; }
    void set_angular_drag(float d);
    /// Default true.
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool on);
    /// A kinematic body moves only when game code moves its object; forces do nothing and it
    /// pushes dynamic bodies as if it had moved over the step. Switching either way keeps the
    /// body where it is; the velocity it had when made kinematic comes back when it is made
    /// dynamic again (unless set meanwhile). Default false.
    bool is_kinematic() const { return is_kinematic_; }
    void set_kinematic(bool on);
    /// Continuous collision for fast bodies (see the file comment). Default false.
    bool continuous() const { return continuous_; }
    void set_continuous(bool on);
    /// Holds the body's position along world axes: forces, gravity and collisions never move it
    /// along a held axis, and a velocity set along one is dropped; game code still moves it
    /// there. For a body that must stay in its plane or on its line whatever pushes it (a
    /// floating target among drift volumes). Default: no axis held.
    void freeze_position(bool x, bool y, bool z);
    /// Axis 0 is x, 1 y, 2 z.
    bool position_frozen(int axis) const { return axis == 0 ? freeze_x_ : axis == 1 ? freeze_y_ : freeze_z_; }

    /// m/s. Setting it acts at once.
    Vec3 velocity() const;
    void set_velocity(Vec3 v);
    /// rad/s about the world axes. Setting it acts at once.
    Vec3 angular_velocity() const;
    void set_angular_velocity(Vec3 w);
    /// The object's world position; setting it moves the body at once (as moving the object does).
    Vec3 position() const;
    void set_position(Vec3 p);
    Quat rotation() const;
    void set_rotation(Quat q);

    /// Adds a force at the centre of mass (see ForceMode). Does nothing to a kinematic body or
    /// one that does not take part.
    void add_force(Vec3 force, ForceMode mode = ForceMode::force);
    /// Adds a force at a world position, which also turns the body.
    void add_force_at_position(Vec3 force, Vec3 position, ForceMode mode = ForceMode::force);
    /// Adds a torque (N·m, or the matching angular modes).
    void add_torque(Vec3 torque, ForceMode mode = ForceMode::force);

    /// Its object is active in the hierarchy: it is in the physics world.
    bool takes_part() const { return slot_ >= 0; }

    void on_activated() override;
    void on_deactivated() override;

private:
    friend class PhysicsWorld;
    friend void register_physics_types();
    void apply_settings();
    Vec3 without_frozen_axes(Vec3 v) const;

    float mass_ = 1;
    float drag_ = 0;
    float angular_drag_ = 0.05f;
    bool use_gravity_ = true;
    bool is_kinematic_ = false;
    bool continuous_ = false;
    bool freeze_x_ = false, freeze_y_ = false, freeze_z_ = false;
    Vec3 velocity_{};          // the velocity while not in the world (and the scene file's)
    Vec3 angular_velocity_{};
    bool active_ = false;

    // Kept by the physics world while the body takes part.
    btRigidBody* bt_body_ = nullptr;           // owned
    btCompoundShape* bt_compound_ = nullptr;   // owned; used when the parts need one
    btCollisionShape* bt_empty_ = nullptr;     // owned; the shape of a body without parts
    std::vector<Collider*> parts_;             // solid colliders, in compound child order
    Vec3 inertia_{1, 1, 1};                    // per kilogram, of the current parts
    Vec3 step_velocity_{};                     // velocity just before the current step
    float sweep_radius_ = 0;                   // inner radius of its smallest part, if continuous
    int32_t slot_ = -1;
    uint64_t stamp_ = 0;
    Vec3 built_scale_{1, 1, 1};
};

/// Collision event data, as seen from one of the two colliders.
struct Collision {
    Collider* collider = nullptr;      ///< the other collider (valid through this frame)
    Collider* own_collider = nullptr;  ///< this side's collider
    Vec3 point;                        ///< a contact point, world space
    Vec3 normal;                       ///< unit, from the other collider toward this one
    /// This side's velocity minus the other's, just before the step they met in.
    Vec3 relative_velocity;

    SceneObject& object() const { return collider->object(); }
    /// The other collider's body, or null if it is static.
    RigidBody* rigid_body() const { return collider->attached_body(); }
};

/// The nearest hit of a ray cast.
struct RaycastHit {
    Ref<SceneObject> object;
    Ref<Collider> collider;
    Vec3 point;          ///< world space
    Vec3 normal;         ///< unit, the surface's outward normal at the point
    float distance = 0;  ///< from the ray's origin, metres
};

/// What Bullet itself holds for a pair of colliders, for tests and diagnosis: whether its
/// broadphase pairs them (bounding boxes overlap), and its persistent manifolds' points.
struct BulletPairState {
    bool broadphase_pair = false;
    int manifolds = 0;
    int points = 0;
    float min_distance = 0;  ///< smallest point distance (0 when there are no points)
};

/// The physics world. One per engine (rt::physics()); owns the Bullet world.
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// m/s², default (0, −9.81, 0).
    Vec3 gravity() const;
    void set_gravity(Vec3 g);

    /// The nearest collider hit by the ray from `origin` along `direction` (any length but 0)
    /// within `max_distance`; triggers only if `include_triggers`, pointer-only colliders only if
    /// `include_pointer_only`. A collider the ray starts in is not hit. Sees every transform
    /// change made so far; allocates nothing.
    bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool include_triggers = false,
                 bool include_pointer_only = false);

    // --- Engine side ---
    /// One physics step of `seconds`: moves what game code moved, steps Bullet, writes the
    /// bodies' poses to their objects, clears accumulated forces and collects this step's events.
    void step(float seconds);
    /// Delivers the events the last step collected; behaviours may destroy or deactivate
    /// anything meanwhile (events of what no longer takes part are dropped).
    void deliver_events();
    /// Brings Bullet up to date with transform changes made by game code.
    void sync_transforms();

    /// Bullet's view of a pair, for tests (see BulletPairState).
    BulletPairState bullet_pair_state(const Collider& a, const Collider& b) const;

    // --- Used by the components ---
    /// Builds the object's Bullet objects again from its physics parts.
    void refresh(SceneObject& object);
    void body_settings_changed(RigidBody& body);
    /// Drops a part that is freed while still in the world, without touching its object.
    void forget(Collider& collider);
    void forget(RigidBody& body);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// Registers RigidBody and the colliders for scene files; called with the engine's own types.
void register_physics_types();

/// The running engine's physics world.
PhysicsWorld& physics();

/// Shorthand for rt::physics().raycast.
inline bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool include_triggers = false,
                    bool include_pointer_only = false) {
    return physics().raycast(origin, direction, max_distance, hit, include_triggers, include_pointer_only);
}

}  // namespace rt
