// Casts: rays and swept spheres through the broadphase's box trees, with exact tests against
// boxes, spheres and capsules (a sphere swept against a shape is a ray against the shape grown
// by the radius). They serve ray casts, the continuous sweep of fast bodies and the sweep that
// finds the triggers a fast body crossed. Bullet's own casts run a general convex cast (GJK)
// per shape and cannot shorten the ray as hits come in; these are several times faster and
// exact to float precision.
#include <algorithm>
#include <cmath>

#include "runtime/physics/physics_internal.h"

namespace rt {

using namespace physics_detail;

namespace {

struct LocalHit {
    float t;
    btVector3 normal;  // in the shape's space
};

// A ray from outside; false if it starts inside.
bool ray_sphere(const btVector3& o, const btVector3& d, float r, float t_max, LocalHit& hit) {
    const float b = o.dot(d);
    const float c = o.dot(o) - r * r;
    if (c <= 0) return false;
    const float disc = b * b - c;
    if (disc < 0) return false;
    const float t = -b - std::sqrt(disc);
    if (t < 0 || t > t_max) return false;
    hit = {t, (o + d * t) / r};
    return true;
}

// Capsule along y: a cylinder of half height `half` and radius `r`, capped by spheres. The
// first hit is the nearest of the cylinder's side (within its height) and the two spheres:
// all of them lie in the capsule, and the point where the ray enters it is one of them.
bool ray_capsule(const btVector3& o, const btVector3& d, float r, float half, float t_max, LocalHit& hit) {
    const float y = std::clamp(o.y(), -half, half);
    if ((o - btVector3(0, y, 0)).length2() <= r * r) return false;
    bool found = false;
    LocalHit best{t_max, {}};
    const float a = d.x() * d.x() + d.z() * d.z();
    if (a > 1e-12f) {
        const float b = o.x() * d.x() + o.z() * d.z();
        const float c = o.x() * o.x() + o.z() * o.z() - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float t = (-b - std::sqrt(disc)) / a;
            if (t >= 0 && t <= best.t && std::fabs(o.y() + d.y() * t) <= half) {
                const btVector3 p = o + d * t;
                best = {t, btVector3(p.x(), 0, p.z()) / r};
                found = true;
            }
        }
    }
    for (float cap : {half, -half}) {
        LocalHit h;
        const btVector3 centre(0, cap, 0);
        if (ray_sphere(o - centre, d, r, best.t, h)) {
            best = h;
            found = true;
        }
    }
    if (found) hit = best;
    return found;
}

// A box of half extents `h` grown by `r` (rounded edges and corners).
bool ray_box(const btVector3& o, const btVector3& d, const btVector3& h, float r, float t_max, LocalHit& hit) {
    const btVector3 outside(std::max(0.0f, std::fabs(o.x()) - h.x()), std::max(0.0f, std::fabs(o.y()) - h.y()),
                            std::max(0.0f, std::fabs(o.z()) - h.z()));
    if (outside.length2() <= r * r) return false;  // starts inside
    const btVector3 g = h + btVector3(r, r, r);
    float near = -1e30f, far = t_max;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (std::fabs(o[i]) > g[i]) return false;
            continue;
        }
        float t1 = (-g[i] - o[i]) / d[i];
        float t2 = (g[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > near) {
            near = t1;
            axis = i;
        }
        far = std::min(far, t2);
        if (near > far) return false;
    }
    if (axis < 0 || near < 0) return false;
    // On a face of the grown box, unless the point is beyond the box along a second axis: then
    // it is in a rounded edge or corner, and the ray meets the capsules along the edges.
    const btVector3 p = o + d * near;
    int beyond = 0;
    for (int i = 0; i < 3; ++i) beyond += i != axis && std::fabs(p[i]) > h[i];
    if (beyond == 0 || r <= 0) {
        btVector3 n(0, 0, 0);
        n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
        hit = {near, n};
        return true;
    }
    bool found = false;
    LocalHit best{t_max, {}};
    for (int k = 0; k < 3; ++k) {  // the edges along axis k, y in the capsule's space
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        for (float si : {-1.0f, 1.0f}) {
            for (float sj : {-1.0f, 1.0f}) {
                btVector3 lo, ld;
                lo[1] = o[k];
                ld[1] = d[k];
                lo[0] = o[i] - si * h[i];
                ld[0] = d[i];
                lo[2] = o[j] - sj * h[j];
                ld[2] = d[j];
                LocalHit e;
                if (!ray_capsule(lo, ld, r, h[k], best.t, e)) continue;
                best.t = e.t;
                best.normal[k] = e.normal[1];
                best.normal[i] = e.normal[0];
                best.normal[j] = e.normal[2];
                found = true;
            }
        }
    }
    if (found) hit = best;
    return found;
}

// A ray, or a sphere of radius `r`, against one shape placed at `at`; world-space normal.
bool cast_shape(const btCollisionShape& s, const btTransform& at, const btVector3& origin, const btVector3& dir, float r,
                float t_max, float& t, btVector3& normal) {
    const btVector3 o = at.invXform(origin);
    const btVector3 d = dir * at.getBasis();  // the basis transposed, times dir
    LocalHit h{};
    bool hit = false;
    switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
        hit = ray_box(o, d, static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin(), r, t_max, h);
        break;
    case SPHERE_SHAPE_PROXYTYPE:
        hit = ray_sphere(o, d, static_cast<const btSphereShape&>(s).getRadius() + r, t_max, h);
        break;
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto& capsule = static_cast<const btCapsuleShape&>(s);
        hit = ray_capsule(o, d, capsule.getRadius() + r, capsule.getHalfHeight(), t_max, h);
        break;
    }
    default: break;
    }
    if (!hit) return false;
    t = h.t;
    normal = (at.getBasis() * h.normal).normalized();
    return true;
}

// The ray (direction d, its inverse `inv`) against an axis-aligned box grown by `r`, within
// [0, t_max].
bool ray_aabb(const btVector3& o, const btVector3& d, const btVector3& inv, const btVector3& lo, const btVector3& hi,
              float r, float t_max) {
    float near = 0, far = t_max;
    for (int i = 0; i < 3; ++i) {
        const float a = lo[i] - r, b = hi[i] + r;
        if (d[i] == 0) {
            if (o[i] < a || o[i] > b) return false;
            continue;
        }
        float t1 = (a - o[i]) * inv[i];
        float t2 = (b - o[i]) * inv[i];
        if (t1 > t2) std::swap(t1, t2);
        near = std::max(near, t1);
        far = std::min(far, t2);
        if (near > far) return false;
    }
    return true;
}

}  // namespace

template <class Visit>
void PhysicsWorld::Impl::cast(const btVector3& o, const btVector3& d, float r, const float& t_max, Visit visit) {
    const btVector3 inv(d.x() != 0 ? 1 / d.x() : 0, d.y() != 0 ? 1 / d.y() : 0, d.z() != 0 ? 1 / d.z() : 0);
    auto meets_ray = [&](const btDbvtVolume& volume) {
        return ray_aabb(o, d, inv, volume.Mins(), volume.Maxs(), r, t_max);
    };
    walk_broadphase(meets_ray, [&](const btCollisionObject* object) {
        if (object->getUserIndex() == owned_by_collider) {
            visit(*static_cast<const Collider*>(object->getUserPointer()), object->getWorldTransform());
        } else if (object->getUserIndex() == owned_by_body) {
            const auto& body = *static_cast<const RigidBody*>(object->getUserPointer());
            const bool compound = body.bt_compound_ && object->getCollisionShape() == body.bt_compound_;
            for (size_t i = 0; i < body.parts_.size(); ++i) {
                const btTransform at = compound ? object->getWorldTransform() *
                                                      body.bt_compound_->getChildTransform(static_cast<int>(i))
                                                : object->getWorldTransform();
                visit(*body.parts_[i], at);
            }
        }
    });
}

bool PhysicsWorld::Impl::raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& out,
                                 bool include_triggers, bool include_pointer_only) {
    sync_transforms();
    const float len = length(direction);
    if (!(len > 0) || !(max_distance > 0) || colliders.empty()) return false;
    const btVector3 o = to_bt(origin);
    const btVector3 d = to_bt(direction / len);
    float best = std::min(max_distance, 1e5f);
    const Collider* found = nullptr;
    btVector3 found_normal(0, 0, 0);
    cast(o, d, 0, best, [&](const Collider& c, const btTransform& at) {
        if (c.is_trigger_ && !include_triggers) return;
        if (c.pointer_only_ && !include_pointer_only) return;
        float t;
        btVector3 n;
        if (!cast_shape(*c.bt_shape_, at, o, d, 0, best, t, n)) return;
        best = t;  // shortens the walk
        found = &c;
        found_normal = n;
    });
    if (!found) return false;
    out.object = &found->object();
    out.collider = const_cast<Collider*>(found);
    out.point = origin + from_bt(d) * best;
    out.normal = from_bt(found_normal);
    out.distance = best;
    return true;
}

bool PhysicsWorld::Impl::first_solid_hit(const RigidBody& body, const btVector3& from, const btVector3& to, float radius,
                                         float allowed_penetration, float& fraction) {
    const btVector3 motion = to - from;
    const float length = motion.length();
    if (length <= 0) return false;
    const btVector3 d = motion / length;
    // Moving less than its sphere's diameter, the body overlaps any trigger it crosses at one
    // end of the step; moving more, it can cross a thin one within the step, which counts.
    const float trigger_radius = body.sweep_radius_;
    const bool crossing = triggers > 0 && length > 2 * trigger_radius;
    const size_t first_crossing = crossings.size();
    float best = length;
    bool found = false;
    cast(from, d, crossing ? std::max(radius, trigger_radius) : radius, best, [&](const Collider& c, const btTransform& at) {
        if (c.body_ == &body || c.pointer_only_) return;
        float t;
        btVector3 n;
        if (c.is_trigger_) {
            if (crossing && cast_shape(*c.bt_shape_, at, from, d, trigger_radius, best, t, n))
                crossings.push_back({const_cast<Collider*>(&c), const_cast<RigidBody*>(&body), t});
            return;
        }
        if (!cast_shape(*c.bt_shape_, at, from, d, radius, best, t, n)) return;
        // Motion that hardly approaches the surface is left to the contacts: a ball rolling on
        // the floor is not stopped by it.
        if (n.dot(motion) >= -allowed_penetration) return;
        best = t;
        found = true;
    });
    // Only the triggers before the point where the body stops were crossed.
    size_t kept = first_crossing;
    for (size_t i = first_crossing; i < crossings.size(); ++i)
        if (crossings[i].t <= best) crossings[kept++] = crossings[i];
    crossings.resize(kept);
    if (found) fraction = best / length;
    return found;
}

void physics_detail::DynamicsWorld::integrateTransforms(btScalar seconds) {
    // Bullet's own integration, with the continuous sweep done by the casts above.
    const float allowed = getDispatchInfo().m_allowedCcdPenetration;
    btTransform predicted;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        body->setHitFraction(1);
        if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
        body->predictIntegratedTransform(seconds, predicted);
        const btScalar motion2 = (predicted.getOrigin() - body->getWorldTransform().getOrigin()).length2();
        const btScalar threshold2 = body->getCcdSquareMotionThreshold();
        float fraction = 1;
        if (getDispatchInfo().m_useContinuous && threshold2 > 0 && threshold2 < motion2 && body->getUserIndex() == owned_by_body &&
            owner->first_solid_hit(*static_cast<const RigidBody*>(body->getUserPointer()), body->getWorldTransform().getOrigin(),
                                   predicted.getOrigin(), body->getCcdSweptSphereRadius(), allowed, fraction)) {
            // Stopped where it meets the surface, with its velocity: the bounce comes from
            // the contact in the next step.
            body->predictIntegratedTransform(seconds * fraction, predicted);
        }
        body->proceedToTransform(predicted);
    }
}

}  // namespace rt
