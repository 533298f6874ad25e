// Seams. A ball on the face of one box touches the edge of the box beside it too, and Bullet
// gives that contact the edge's tilted normal, which kicks the ball sideways or up (the classic
// internal-edge bump); where the ball bounces there, the solver's sweeps over the two bouncing
// contacts overshoot and the ball leaves faster than it came. So before each solve, an edge
// contact in the plane of a face contact of the same body sits out (the face contact does its
// work), and two edge contacts at the same place on two boxes, the ball over the seam between
// them, share their mean normal.
#include <cmath>

#include "runtime/physics/physics_internal.h"

namespace rt::physics_detail {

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
                const btVector3 a = local.absolute();
                const bool face = a[a.maxAxis()] > 0.9999f;
                touches_.push_back({&point, face, false, 0, outward, side ? point.getPositionWorldOnB() : point.getPositionWorldOnA(),
                                    box, side ? m->getBody0() : m->getBody1(), side == 1});
            }
        }
    }
    for (Touch& t : touches_) {
        if (t.face) continue;
        for (const Touch& f : touches_) {
            if (&f == &t || f.other != t.other || f.box == t.box || t.outward.dot(f.outward) < 0.85f) continue;
            if (f.face && std::fabs((t.on_box - f.on_box).dot(f.outward)) < 1e-3f) {
                // Out of reach for the solver (its distance is put back after the solve).
                t.sits_out = true;
                t.distance = t.point->m_distance1;
                t.point->m_distance1 = BT_LARGE_FLOAT;
                break;
            }
            if (!f.face && (t.on_box - f.on_box).length2() < 1e-6f) {
                const btVector3 mean = (t.outward + f.outward).normalized();
                t.point->m_normalWorldOnB = t.box_is_b ? mean : -mean;
            }
        }
    }
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    straighten_seams();
    btDiscreteDynamicsWorld::solveConstraints(info);
    for (const Touch& t : touches_)
        if (t.sits_out) t.point->m_distance1 = t.distance;  // for the events, and the next step
}

}  // namespace rt::physics_detail
