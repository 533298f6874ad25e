// The physics world: building Bullet objects from the components, keeping them where their
// objects are, stepping, and writing the bodies' poses back.
#include <algorithm>
#include <cmath>

#include "runtime/base/services.h"
#include "runtime/physics/physics_internal.h"

namespace rt {

using namespace physics_detail;

PhysicsWorld& physics() { return detail::require(detail::services().physics, "the physics world"); }

namespace physics_detail {

Placement placement_of(const SceneObject& o) {
    if (!o.parent()) return {o.local_position(), o.local_rotation(), o.local_scale()};
    Placement p = placement_of(*o.parent());
    return {p.position + p.rotation * scale(p.scale, o.local_position()), p.rotation * o.local_rotation(),
            scale(p.scale, o.local_scale())};
}

}  // namespace physics_detail

namespace {

// Bullet multiplies restitutions and frictions; ours combine as their average. Bullet calls
// this as it adds a contact point, with the wrappers of the leaf shapes (compound parts too).
bool combine_materials(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                       const btCollisionObjectWrapper* w1, int, int) {
    const auto* a = static_cast<const Collider*>(w0->getCollisionShape()->getUserPointer());
    const auto* b = static_cast<const Collider*>(w1->getCollisionShape()->getUserPointer());
    if (a && b) {
        point.m_combinedRestitution = (a->bounce() + b->bounce()) * 0.5f;
        point.m_combinedFriction = (a->friction() + b->friction()) * 0.5f;
    }
    return true;
}

// Triggers are decided by an exact test after the step, and pairs without a dynamic body push
// nothing and raise nothing: neither needs Bullet's narrowphase.
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!a->hasContactResponse() || !b->hasContactResponse()) return;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

constexpr float smallest = 1e-4f;  // no shape dimension goes below this

btCollisionShape* make_shape(const Collider& c, Vec3 s) {
    const Vec3 a{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    btCollisionShape* shape = nullptr;
    switch (c.shape()) {
    case Collider::Shape::box: {
        const Vec3 size = static_cast<const BoxCollider&>(c).size();
        const Vec3 half{std::max(smallest, std::fabs(size.x) * a.x * 0.5f), std::max(smallest, std::fabs(size.y) * a.y * 0.5f),
                        std::max(smallest, std::fabs(size.z) * a.z * 0.5f)};
        // Sharp: Bullet rounds a box's edges by its margin, and a ball striking the seam
        // between two boxes side by side then meets two tilted normals at once, which its
        // solver can answer with more speed than the ball came with.
        auto* b = new btBoxShape(to_bt(half));
        b->setMargin(0);
        shape = b;
        break;
    }
    case Collider::Shape::sphere: {
        const float r = static_cast<const SphereCollider&>(c).radius() * std::max({a.x, a.y, a.z});
        shape = new btSphereShape(std::max(smallest, std::fabs(r)));
        break;
    }
    case Collider::Shape::capsule: {
        const auto& capsule = static_cast<const CapsuleCollider&>(c);
        const float r = std::max(smallest, std::fabs(capsule.radius()) * std::max(a.x, a.z));
        const float cylinder = std::max(0.0f, std::fabs(capsule.height()) * a.y - 2 * r);
        shape = new btCapsuleShape(r, cylinder);
        break;
    }
    }
    shape->setUserPointer(const_cast<Collider*>(&c));
    return shape;
}

// Radius of a sphere that fits inside the shape, for the continuous sweep.
float inner_radius(const btCollisionShape& s) {
    switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
        return std::min({h.x(), h.y(), h.z()});
    }
    case SPHERE_SHAPE_PROXYTYPE: return static_cast<const btSphereShape&>(s).getRadius();
    case CAPSULE_SHAPE_PROXYTYPE: return static_cast<const btCapsuleShape&>(s).getRadius();
    default: return 0;
    }
}

float volume(const btCollisionShape& s) {
    constexpr float pi = 3.14159265f;
    switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
        return 8 * h.x() * h.y() * h.z();
    }
    case SPHERE_SHAPE_PROXYTYPE: {
        const float r = static_cast<const btSphereShape&>(s).getRadius();
        return 4.0f / 3.0f * pi * r * r * r;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto& c = static_cast<const btCapsuleShape&>(s);
        const float r = c.getRadius();
        return pi * r * r * (2 * c.getHalfHeight()) + 4.0f / 3.0f * pi * r * r * r;
    }
    default: return 0;
    }
}

btTransform transform_of(const Placement& at) { return btTransform(to_bt(at.rotation), to_bt(at.position)); }

}  // namespace

template <class T>
void PhysicsWorld::Impl::swap_remove(std::vector<T*>& list, T& item) {
    const auto slot = static_cast<size_t>(item.slot_);
    list[slot] = list.back();
    list[slot]->slot_ = static_cast<int32_t>(slot);
    list.pop_back();
    item.slot_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Construction

PhysicsWorld::PhysicsWorld() {
    install_bullet_memory();
    impl_ = std::make_unique<Impl>();
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld::Impl::Impl() {
    world.owner = this;
    gContactAddedCallback = combine_materials;
    dispatcher.setNearCallback(near_callback);
    box_sphere.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphere_box);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &box_sphere);
    dispatcher.registerClosestPointsCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphere_box);
    dispatcher.registerClosestPointsCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &box_sphere);
    world.setGravity(to_bt(gravity));
    // Static things are re-boxed when they are moved; only bodies need it every step.
    world.setForceUpdateAllAabbs(false);
    // The sweep ignores hits that the motion approaches by less than this, so a ball rolling
    // on the floor is not stopped by it; a grazing hit sinks no deeper before the contact.
    world.getDispatchInfo().m_allowedCcdPenetration = 0.02f;
    // Push overlapping bodies apart without adding velocity, however shallow the overlap
    // (Bullet otherwise turns overlaps under 4 cm into velocity): a bounce returns exactly its
    // share of the speed.
    world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    bodies.reserve(64);
    colliders.reserve(256);
    to_refresh.reserve(16);
    touching.reserve(64);
    touching_next.reserve(64);
    overlapping.reserve(64);
    overlapping_next.reserve(64);
    crossings.reserve(32);
    events.reserve(64);
    node_stack.reserve(128);
}

PhysicsWorld::Impl::~Impl() {
    // The engine's world goes first, so normally nothing is left. Bodies first: their
    // compounds hold their parts' shapes.
    while (!bodies.empty()) remove_body(*bodies.back());
    while (!colliders.empty()) detach_collider(*colliders.back());
    gContactAddedCallback = nullptr;
}

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::set_gravity(Vec3 g) {
    impl_->gravity = g;
    impl_->world.setGravity(to_bt(g));  // skips bodies that do not use gravity
}

void PhysicsWorld::step(float seconds) { impl_->step(seconds); }
void PhysicsWorld::deliver_events() { impl_->deliver_events(); }
void PhysicsWorld::sync_transforms() { impl_->sync_transforms(); }
void PhysicsWorld::refresh(SceneObject& object) { impl_->refresh(object); }
void PhysicsWorld::body_settings_changed(RigidBody& body) {
    if (body.bt_body_) impl_->apply_body_settings(body);
}
void PhysicsWorld::forget(Collider& c) {
    if (c.slot_ < 0) return;
    if (RigidBody* r = c.body_; r && !c.bt_object_) {
        // Its shape is in the body's: take the body out of Bullet; what is left of it is freed next.
        if (r->bt_body_->isInWorld()) impl_->world.removeRigidBody(r->bt_body_);
        r->bt_body_->setCollisionShape(r->bt_empty_);
        delete r->bt_compound_;
        r->bt_compound_ = nullptr;
        r->parts_.erase(std::find(r->parts_.begin(), r->parts_.end(), &c));
    }
    impl_->detach_collider(c);
}

void PhysicsWorld::forget(RigidBody& r) {
    if (r.slot_ < 0) return;
    for (Collider* c : impl_->colliders) {
        if (c->body_ != &r) continue;
        c->body_ = nullptr;
        c->child_ = -1;
    }
    impl_->remove_body(r);
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool include_triggers,
                           bool include_pointer_only) {
    return impl_->raycast(origin, direction, max_distance, hit, include_triggers, include_pointer_only);
}

// ---------------------------------------------------------------------------------------------
// Building

void PhysicsWorld::Impl::refresh(SceneObject& o) {
    if (syncing) {  // the lists are being walked
        to_refresh.push_back(&o);
        return;
    }
    const bool live = o.active_in_hierarchy();
    RigidBody* body = nullptr;
    for (const auto& part : o.parts())
        if (auto* r = dynamic_cast<RigidBody*>(part.get()); r && r->active_ && live && !body) body = r;

    // Take everything of the object out (the body that stays keeps its Bullet body and so its
    // velocity), then put back what takes part now.
    for (const auto& part : o.parts()) {
        auto* r = dynamic_cast<RigidBody*>(part.get());
        if (!r || r->slot_ < 0) continue;
        if (r != body) {
            remove_body(*r);
            continue;
        }
        world.removeRigidBody(r->bt_body_);
        r->bt_body_->setCollisionShape(r->bt_empty_);
        delete r->bt_compound_;
        r->bt_compound_ = nullptr;
        r->parts_.clear();
    }
    for (const auto& part : o.parts())
        if (auto* c = dynamic_cast<Collider*>(part.get()); c && c->slot_ >= 0) detach_collider(*c);
    if (!body) {
        bool any = false;
        for (const auto& part : o.parts())
            if (auto* c = dynamic_cast<Collider*>(part.get())) any |= c->active_ && c->enabled_ && live;
        if (!any) return;
    }

    const Placement at = placement_of(o);
    if (body && body->slot_ < 0) {
        body->bt_empty_ = new btEmptyShape();
        btRigidBody::btRigidBodyConstructionInfo info(body->mass_, nullptr, body->bt_empty_, btVector3(1, 1, 1));
        info.m_startWorldTransform = transform_of(at);
        body->bt_body_ = new btRigidBody(info);
        body->bt_body_->setUserPointer(body);
        body->bt_body_->setUserIndex(owned_by_body);
        body->bt_body_->setActivationState(DISABLE_DEACTIVATION);  // nothing sleeps: there are few bodies
        body->bt_body_->setLinearVelocity(body->is_kinematic_ ? btVector3(0, 0, 0) : to_bt(body->velocity_));
        body->bt_body_->setAngularVelocity(body->is_kinematic_ ? btVector3(0, 0, 0) : to_bt(body->angular_velocity_));
        body->slot_ = static_cast<int32_t>(bodies.size());
        bodies.push_back(body);
    }
    for (const auto& part : o.parts())
        if (auto* c = dynamic_cast<Collider*>(part.get()); c && c->active_ && c->enabled_ && live)
            attach_collider(*c, body, at);
    if (body) {
        build_body_shape(*body);
        apply_body_settings(*body);
        world.addRigidBody(body->bt_body_, body_solid, mask_of(body_solid));
        body->stamp_ = chain_stamp(o);
        body->built_scale_ = at.scale;
    }
}

void PhysicsWorld::Impl::remove_body(RigidBody& r) {
    if (!r.is_kinematic_) {
        r.velocity_ = from_bt(r.bt_body_->getLinearVelocity());
        r.angular_velocity_ = from_bt(r.bt_body_->getAngularVelocity());
    }
    if (r.bt_body_->isInWorld()) world.removeRigidBody(r.bt_body_);
    delete r.bt_body_;
    delete r.bt_compound_;
    delete r.bt_empty_;
    r.bt_body_ = nullptr;
    r.bt_compound_ = nullptr;
    r.bt_empty_ = nullptr;
    r.parts_.clear();
    swap_remove(bodies, r);
}

void PhysicsWorld::Impl::detach_collider(Collider& c) {
    if (c.bt_object_) {
        if (c.bt_object_->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) --triggers;
        world.removeCollisionObject(c.bt_object_);
        delete c.bt_object_;
        c.bt_object_ = nullptr;
    }
    delete c.bt_shape_;
    c.bt_shape_ = nullptr;
    c.body_ = nullptr;
    c.child_ = -1;
    swap_remove(colliders, c);
}

void PhysicsWorld::Impl::attach_collider(Collider& c, RigidBody* body, const Placement& at) {
    c.bt_shape_ = make_shape(c, at.scale);
    c.built_scale_ = at.scale;
    c.stamp_ = chain_stamp(c.object());
    if (c.serial_ == 0) c.serial_ = next_serial++;
    c.slot_ = static_cast<int32_t>(colliders.size());
    colliders.push_back(&c);
    c.body_ = body;
    if (body && !c.is_trigger_ && !c.pointer_only_) {
        c.child_ = static_cast<int32_t>(body->parts_.size());
        body->parts_.push_back(&c);
        return;
    }
    auto* object = new btCollisionObject();
    object->setCollisionShape(c.bt_shape_);
    object->setUserPointer(&c);
    object->setUserIndex(owned_by_collider);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c.is_trigger_ || c.pointer_only_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object->setCollisionFlags(flags);
    c.bt_object_ = object;
    place_own_object(c, at);
    const int group = c.pointer_only_ ? pointer_target : c.is_trigger_ ? (body ? body_trigger : static_trigger) : static_solid;
    world.addCollisionObject(object, group, mask_of(group));
    // Asleep, so Bullet's per-step box update passes it by: it is re-boxed whenever it moves.
    object->setActivationState(ISLAND_SLEEPING);
    if (flags & btCollisionObject::CF_NO_CONTACT_RESPONSE) ++triggers;  // counted as the removal counts it
}

void PhysicsWorld::Impl::place_own_object(Collider& c, const Placement& at) {
    const btTransform t = transform_of(at) * btTransform(btQuaternion::getIdentity(), to_bt(scale(at.scale, c.center_)));
    c.bt_object_->setWorldTransform(t);
    c.bt_object_->setInterpolationWorldTransform(t);
    if (c.bt_object_->getBroadphaseHandle()) world.updateSingleAabb(c.bt_object_);
}

void PhysicsWorld::Impl::build_body_shape(RigidBody& r) {
    btCollisionShape* shape = r.bt_empty_;
    const Vec3 s = r.built_scale_ = placement_of(r.object()).scale;
    if (r.parts_.size() == 1 && r.parts_[0]->center_ == Vec3{}) {
        shape = r.parts_[0]->bt_shape_;
    } else if (!r.parts_.empty()) {
        r.bt_compound_ = new btCompoundShape(false, static_cast<int>(r.parts_.size()));
        for (Collider* c : r.parts_)
            r.bt_compound_->addChildShape(btTransform(btQuaternion::getIdentity(), to_bt(scale(s, c->center_))), c->bt_shape_);
        shape = r.bt_compound_;
    }
    r.bt_body_->setCollisionShape(shape);

    // Inertia per kilogram: the parts share the mass by volume, each about the body's origin.
    float total = 0;
    for (Collider* c : r.parts_) total += volume(*c->bt_shape_);
    Vec3 inertia{};
    for (Collider* c : r.parts_) {
        const float m = total > 0 ? volume(*c->bt_shape_) / total : 1.0f / static_cast<float>(r.parts_.size());
        btVector3 local;
        c->bt_shape_->calculateLocalInertia(m, local);
        const Vec3 d = scale(s, c->center_);
        inertia += from_bt(local) + m * Vec3{d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y};
    }
    r.inertia_ = r.parts_.empty() ? Vec3{0.1f, 0.1f, 0.1f} : inertia;
}

void PhysicsWorld::Impl::apply_body_settings(RigidBody& r) {
    btRigidBody& b = *r.bt_body_;
    int flags = b.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (r.is_kinematic_) {
        b.setMassProps(0, btVector3(0, 0, 0));
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    } else {
        b.setMassProps(r.mass_, to_bt(r.inertia_ * r.mass_));
    }
    b.setCollisionFlags(flags);  // after setMassProps, which marks a massless body static
    b.updateInertiaTensor();
    // Bullet filters forces and the solver's impulses through the factor; a velocity along a
    // held axis would still move the body, so none is left there.
    b.setLinearFactor(btVector3(r.freeze_x_ ? 0 : 1, r.freeze_y_ ? 0 : 1, r.freeze_z_ ? 0 : 1));
    if (!r.is_kinematic_) b.setLinearVelocity(to_bt(r.without_frozen_axes(from_bt(b.getLinearVelocity()))));
    // Bullet damps by (1 − d)^seconds, so this d gives exactly e^(−drag × seconds).
    b.setDamping(1 - std::exp(-std::max(0.0f, r.drag_)), 1 - std::exp(-std::max(0.0f, r.angular_drag_)));
    if (r.use_gravity_) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(to_bt(gravity));
    } else {
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
    float radius = 0;
    for (Collider* c : r.parts_) {
        const float inner = inner_radius(*c->bt_shape_);
        radius = radius == 0 ? inner : std::min(radius, inner);
    }
    r.sweep_radius_ = r.continuous_ ? radius : 0;
    if (r.continuous_ && radius > 0) {
        // A little smaller than the body, so the sweep stops it just inside what it hit: at
        // exactly touching, some of Bullet's pair tests (sphere on sphere) see no contact, and
        // the body would be stopped there again every step.
        b.setCcdSweptSphereRadius(radius - std::min(0.1f * radius, 0.001f));
        b.setCcdMotionThreshold(radius * 0.5f);
    } else {
        b.setCcdMotionThreshold(0);
    }
}

// ---------------------------------------------------------------------------------------------
// Stepping

void PhysicsWorld::Impl::sync_transforms() {
    if (detail::transform_clock != synced_clock) {
        syncing = true;
        for (RigidBody* r : bodies) {
            const uint64_t stamp = chain_stamp(r->object());
            if (stamp == r->stamp_) continue;
            r->stamp_ = stamp;
            const Placement at = placement_of(r->object());
            if (!(at.scale == r->built_scale_)) {
                to_refresh.push_back(&r->object());
                continue;
            }
            const btTransform t = transform_of(at);
            r->bt_body_->setWorldTransform(t);
            // A kinematic body keeps where it was, so Bullet gives it the velocity of the move.
            if (!r->is_kinematic_) r->bt_body_->setInterpolationWorldTransform(t);
            world.updateSingleAabb(r->bt_body_);
        }
        for (Collider* c : colliders) {
            if (!c->bt_object_) continue;
            const uint64_t stamp = chain_stamp(c->object());
            if (stamp == c->stamp_) continue;
            c->stamp_ = stamp;
            const Placement at = placement_of(c->object());
            if (!(at.scale == c->built_scale_)) to_refresh.push_back(&c->object());
            else place_own_object(*c, at);
        }
        synced_clock = detail::transform_clock;
        syncing = false;
    }
    for (size_t i = 0; i < to_refresh.size(); ++i) refresh(*to_refresh[i]);
    to_refresh.clear();
}

void PhysicsWorld::Impl::write_back() {
    for (RigidBody* r : bodies) {
        if (r->is_kinematic_) continue;
        const btTransform& t = r->bt_body_->getWorldTransform();
        SceneObject& o = r->object();
        o.set_world_position(from_bt(t.getOrigin()));
        o.set_world_rotation(from_bt(t.getRotation()));
    }
    // Bodies are where they were written to; their triggers follow them. Static colliders under
    // a body's object are left to the next sync, which finds their parents moved.
    for (RigidBody* r : bodies) r->stamp_ = chain_stamp(r->object());
    for (Collider* c : colliders) {
        if (!c->bt_object_ || !c->body_) continue;
        place_own_object(*c, placement_of(c->object()));
        c->stamp_ = chain_stamp(c->object());
    }
}

void PhysicsWorld::Impl::step(float seconds) {
    sync_transforms();
    crossings.clear();
    // Without a body nothing moves and nothing touches: Bullet's step would only walk its lists.
    if (!bodies.empty()) {
        for (RigidBody* r : bodies)
            r->step_velocity_ = r->is_kinematic_ ? from_bt(r->bt_body_->getLinearVelocity()) : r->velocity();
        world.stepSimulation(seconds, 0, seconds);  // exactly one step of `seconds`; clears the forces
        write_back();
    }
    collect_collisions();
    collect_overlaps();
}

btCollisionObject* PhysicsWorld::Impl::bullet_object(const Collider& c) const {
    if (c.bt_object_) return c.bt_object_;
    return c.body_ ? c.body_->bt_body_ : nullptr;
}

}  // namespace rt
