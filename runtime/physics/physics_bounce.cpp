// Contacts before and after Bullet's solver.
//
// Seams: a ball on the face of one box touches the edge of the box beside it too, and Bullet
// gives that contact the edge's tilted normal, which kicks the ball sideways or up (the classic
// internal-edge bump). An edge contact in the plane of a face contact of the same ball takes
// the face's normal; two edge contacts at the same place on two boxes share their mean normal.
//
// Bounces: Bullet's solver gives every contact point its own target speed of separation
// (restitution × approach speed along that point's normal). Where a ball meets two surfaces at
// once whose normals differ, the targets cannot all be met and the solver's sweeps overshoot:
// the ball leaves faster than it came. So the solver settles the contacts without bounce, and
// each point then pushes back restitution times what it took to stop the approach.
#include <cmath>

#include "runtime/physics/physics_internal.h"

namespace rt::physics_detail {

namespace {

btVector3 velocity_at(const btCollisionObject* object, const btVector3& point, btScalar seconds) {
    const btRigidBody* body = btRigidBody::upcast(object);
    if (!body) return {0, 0, 0};
    // With the step's forces, as the solver sees it.
    return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) +
           body->getTotalForce() * (body->getInvMass() * seconds);
}

}  // namespace

void DynamicsWorld::straighten_seams() {
    touches_.clear();
    const int manifolds = getDispatcher()->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = getDispatcher()->getManifoldByIndexInternal(i);
        for (int side = 0; side < 2; ++side) {
            const btCollisionObject* box = side ? m->getBody1() : m->getBody0();
            if (box->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) continue;
            const btMatrix3x3& basis = box->getWorldTransform().getBasis();
            for (int p = 0; p < m->getNumContacts(); ++p) {
                btManifoldPoint& point = m->getContactPoint(p);
                // The normal points from body 1 to body 0; outward from the box either way.
                const btVector3 outward = side ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
                const btVector3 local = outward * basis;
                const bool face = local.absolute().maxAxis() >= 0 && local.absolute()[local.absolute().maxAxis()] > 0.9999f;
                touches_.push_back({&point, side == 1, face, outward, side ? point.getPositionWorldOnB() : point.getPositionWorldOnA(),
                                    box, side ? m->getBody0() : m->getBody1()});
            }
        }
    }
    for (Touch& t : touches_) {
        if (t.face) continue;
        for (const Touch& f : touches_) {
            if (&f == &t || f.other != t.other || f.box == t.box || t.outward.dot(f.outward) < 0.85f) continue;
            if (f.face && std::fabs((t.on_box - f.on_box).dot(f.outward)) < 1e-3f) {
                t.outward = f.outward;
                break;
            }
            if (!f.face && (t.on_box - f.on_box).length2() < 1e-6f) t.outward = (t.outward + f.outward).normalized();
        }
        t.point->m_normalWorldOnB = t.box_is_b ? t.outward : -t.outward;
    }
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    straighten_seams();
    bounces_.clear();
    const btScalar seconds = info.m_timeStep;
    const int manifolds = getDispatcher()->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = getDispatcher()->getManifoldByIndexInternal(i);
        for (int p = 0; p < m->getNumContacts(); ++p) {
            btManifoldPoint& point = m->getContactPoint(p);
            if (point.m_combinedRestitution <= 0) continue;
            const btVector3 relative = velocity_at(m->getBody0(), point.getPositionWorldOnA(), seconds) -
                                       velocity_at(m->getBody1(), point.getPositionWorldOnB(), seconds);
            const bool approaching = relative.dot(point.m_normalWorldOnB) < -info.m_restitutionVelocityThreshold;
            bounces_.push_back({m, &point, point.m_combinedRestitution, approaching});
            point.m_combinedRestitution = 0;
        }
    }
    btDiscreteDynamicsWorld::solveConstraints(info);
    for (const Bounce& b : bounces_) {
        btManifoldPoint& point = *b.point;
        point.m_combinedRestitution = b.restitution;  // kept for the point's next steps
        if (!b.approaching || point.getAppliedImpulse() <= 0) continue;
        const btVector3 impulse = point.m_normalWorldOnB * (point.getAppliedImpulse() * b.restitution);
        if (btRigidBody* a = btRigidBody::upcast(const_cast<btCollisionObject*>(b.manifold->getBody0())))
            a->applyImpulse(impulse, point.getPositionWorldOnA() - a->getCenterOfMassPosition());
        if (btRigidBody* c = btRigidBody::upcast(const_cast<btCollisionObject*>(b.manifold->getBody1())))
            c->applyImpulse(-impulse, point.getPositionWorldOnB() - c->getCenterOfMassPosition());
    }
}

}  // namespace rt::physics_detail
