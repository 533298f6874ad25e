// Collision and trigger events: worked out from Bullet's state once its step is over, kept in
// a list, then delivered. The pairs of one step are compared with the pairs of the step before
// to tell which ones began.
#include <algorithm>

#include "runtime/object/behaviour.h"
#include "runtime/physics/physics_internal.h"

namespace rt {

using namespace physics_detail;

namespace {

uint64_t pair_key(uint32_t sa, uint32_t sb) {
    return sa < sb ? (uint64_t{sa} << 32 | sb) : (uint64_t{sb} << 32 | sa);
}

// Sorts by pair and keeps the first record of each.
void sort_unique(std::vector<PairRecord>& records) {
    std::sort(records.begin(), records.end(), [](const PairRecord& x, const PairRecord& y) { return x.key < y.key; });
    records.erase(std::unique(records.begin(), records.end(),
                              [](const PairRecord& x, const PairRecord& y) { return x.key == y.key; }),
                  records.end());
}

bool contains(const std::vector<PairRecord>& sorted, uint64_t key) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                               [](const PairRecord& r, uint64_t k) { return r.key < k; });
    return it != sorted.end() && it->key == key;
}

}  // namespace

Collider* PhysicsWorld::Impl::collider_of(const btCollisionObject* object, int child) {
    if (object->getUserIndex() == owned_by_collider) return static_cast<Collider*>(object->getUserPointer());
    if (object->getUserIndex() != owned_by_body) return nullptr;
    const auto* r = static_cast<const RigidBody*>(object->getUserPointer());
    if (r->parts_.empty()) return nullptr;
    if (r->bt_compound_ && object->getCollisionShape() == r->bt_compound_)
        return child >= 0 && static_cast<size_t>(child) < r->parts_.size() ? r->parts_[static_cast<size_t>(child)] : nullptr;
    return r->parts_[0];
}

bool PhysicsWorld::Impl::is_pointer_only(const btCollisionObject* object) {
    return object->getUserIndex() == owned_by_collider && static_cast<const Collider*>(object->getUserPointer())->pointer_only_;
}

RigidBody* PhysicsWorld::Impl::body_of(const btCollisionObject* object) {
    if (object->getUserIndex() == owned_by_body) return static_cast<RigidBody*>(object->getUserPointer());
    if (object->getUserIndex() == owned_by_collider) return static_cast<Collider*>(object->getUserPointer())->body_;
    return nullptr;
}

void PhysicsWorld::Impl::collect_collisions() {
    touching_next.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!o0->hasContactResponse() || !o1->hasContactResponse()) continue;
        if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) continue;
        // A manifold may be empty or hold only points still apart (Bullet keeps points up to
        // its breaking distance): only a point at distance 0 or less, or one the solver had to
        // push on, is a touch.
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& point = m->getContactPoint(p);
            if (point.getDistance() > 0 && point.getAppliedImpulse() <= 0) continue;
            Collider* a = collider_of(o0, point.m_index0);
            Collider* b = collider_of(o1, point.m_index1);
            if (!a || !b) continue;
            touching_next.push_back({pair_key(a->serial_, b->serial_), a, b, from_bt(point.getPositionWorldOnB()),
                                     from_bt(point.m_normalWorldOnB)});
        }
    }
    sort_unique(touching_next);
    for (const PairRecord& r : touching_next) {
        if (contains(touching, r.key)) continue;
        const Vec3 va = r.a->body_ ? r.a->body_->step_velocity_ : Vec3{};
        const Vec3 vb = r.b->body_ ? r.b->body_->step_velocity_ : Vec3{};
        events.push_back({PendingEvent::collision, r.a, r.b, r.point, r.normal, va - vb});
    }
    touching.swap(touching_next);
}

namespace {

// Collects the colliders of a pair test that really overlap: points at distance 0 or less.
// The wrappers carry the leaf shapes, whose user pointer is their collider.
struct OverlapTest : btCollisionWorld::ContactResultCallback {
    std::vector<PairRecord>& out;
    explicit OverlapTest(std::vector<PairRecord>& records) : out(records) {}
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (point.getDistance() > 0) return 0;
        auto* x = static_cast<Collider*>(w0->getCollisionShape()->getUserPointer());
        auto* y = static_cast<Collider*>(w1->getCollisionShape()->getUserPointer());
        if (!x || !y) return 0;
        if (!x->is_trigger()) std::swap(x, y);
        out.push_back({0, x, y, from_bt(point.getPositionWorldOnB()), {}});
        return 0;
    }
};

}  // namespace

template <class Visit>
void PhysicsWorld::Impl::query_box(const btVector3& lo, const btVector3& hi, Visit visit) {
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    walk_broadphase([&](const btDbvtVolume& volume) { return Intersect(volume, box); }, visit);
}

void PhysicsWorld::Impl::collect_overlaps() {
    overlapping_next.clear();
    if (triggers > 0) {
        // Candidates come from boxes around where things are at the end of the step (Bullet's
        // own pairs come from boxes taken before the solver changed the velocities); each is
        // then tested exactly.
        OverlapTest test(overlapping_next);
        btVector3 lo, hi;
        for (RigidBody* r : bodies) {  // bodies' solid parts against triggers
            if (r->parts_.empty()) continue;
            r->bt_body_->getCollisionShape()->getAabb(r->bt_body_->getWorldTransform(), lo, hi);
            query_box(lo, hi, [&](btCollisionObject* other) {
                if (!other->hasContactResponse() && !is_pointer_only(other) && body_of(other) != r)
                    world.contactPairTest(r->bt_body_, other, test);
            });
        }
        for (Collider* c : colliders) {  // triggers riding on bodies against everything
            if (!c->is_trigger_ || !c->body_ || !c->bt_object_) continue;
            c->bt_object_->getCollisionShape()->getAabb(c->bt_object_->getWorldTransform(), lo, hi);
            query_box(lo, hi, [&](btCollisionObject* other) {
                if (!is_pointer_only(other) && body_of(other) != c->body_) world.contactPairTest(c->bt_object_, other, test);
            });
        }
        for (const Crossing& x : crossings)
            if (x.trigger->takes_part() && !x.body->parts_.empty())
                overlapping_next.push_back({0, x.trigger, x.body->parts_[0], {}, {}});
        for (PairRecord& r : overlapping_next) r.key = pair_key(r.a->serial_, r.b->serial_);
        sort_unique(overlapping_next);
    }
    for (const PairRecord& r : overlapping_next) {
        if (!contains(overlapping, r.key)) events.push_back({PendingEvent::trigger_enter, r.a, r.b, r.point, {}, {}});
        events.push_back({PendingEvent::trigger_stay, r.a, r.b, r.point, {}, {}});
    }
    overlapping.swap(overlapping_next);
}

namespace {

// Delivers one event to the running behaviours of `own`'s object. Every turn re-reads the
// references: a behaviour may disable, deactivate, destroy, or even free (a replacing load)
// either side.
void deliver_to(const Ref<Collider>& own_ref, const Ref<Collider>& other_ref, const PendingEvent& e, bool own_is_a) {
    for (size_t p = 0;; ++p) {
        Collider* own = own_ref.get();
        Collider* other = other_ref.get();
        if (!own || !other || !own->takes_part() || !other->takes_part()) return;
        SceneObject& o = own->object();
        if (p >= o.parts().size()) return;
        auto* b = as_behaviour(*o.parts()[p]);
        if (!b || !b->is_running()) continue;
        switch (e.kind) {
        case PendingEvent::collision: {
            const Collision c{other, own, e.point, own_is_a ? e.normal : -e.normal,
                              own_is_a ? e.relative_velocity : -e.relative_velocity};
            b->on_collision(c);
            break;
        }
        case PendingEvent::trigger_enter: b->on_trigger_enter(*other); break;
        case PendingEvent::trigger_stay: b->on_trigger_stay(*other); break;
        }
    }
}

}  // namespace

void PhysicsWorld::Impl::deliver_events() {
    // Delivery cannot add events (nothing steps meanwhile), so the list stays as it is.
    for (size_t i = 0; i < events.size(); ++i) {
        const PendingEvent& e = events[i];
        deliver_to(e.a, e.b, e, true);
        deliver_to(e.b, e.a, e, false);
    }
    events.clear();
}

BulletPairState PhysicsWorld::bullet_pair_state(const Collider& a, const Collider& b) const {
    BulletPairState state;
    const btCollisionObject* oa = impl_->bullet_object(a);
    const btCollisionObject* ob = impl_->bullet_object(b);
    if (!oa || !ob) return state;
    state.broadphase_pair = impl_->broadphase.getOverlappingPairCache()->findPair(
                                const_cast<btBroadphaseProxy*>(oa->getBroadphaseHandle()),
                                const_cast<btBroadphaseProxy*>(ob->getBroadphaseHandle())) != nullptr;
    const int manifolds = impl_->dispatcher.getNumManifolds();
    bool first = true;
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = impl_->dispatcher.getManifoldByIndexInternal(i);
        if (!((m->getBody0() == oa && m->getBody1() == ob) || (m->getBody0() == ob && m->getBody1() == oa))) continue;
        ++state.manifolds;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const float d = m->getContactPoint(p).getDistance();
            state.min_distance = first ? d : std::min(state.min_distance, d);
            first = false;
            ++state.points;
        }
    }
    return state;
}

}  // namespace rt
