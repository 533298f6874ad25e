// Inside the physics subsystem: the Bullet world and the bookkeeping around it. Only the
// physics sources include this (and so Bullet's headers).
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <cstdint>
#include <vector>

#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"

namespace rt {

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat from_bt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

namespace physics_detail {

// Broadphase groups. Static things never pair with static things, so no pair without a body
// is ever looked at.
enum Group : int {
    static_solid = 1,
    body_solid = 2,    // a body, dynamic or kinematic
    static_trigger = 4,
    body_trigger = 8,  // a trigger riding on a body
    pointer_target = 16,  // seen by the pointer's ray alone: pairs with nothing
};
constexpr int all_groups = static_solid | body_solid | static_trigger | body_trigger;
constexpr int mask_of(int group) {
    if (group == pointer_target) return 0;
    return group == static_solid || group == static_trigger ? (body_solid | body_trigger) : all_groups;
}

// What a Bullet object's user pointer is, kept in its user index.
enum Owner : int { owned_by_collider = 1, owned_by_body = 2 };

/// Routes Bullet's memory through the runtime's recycling pools (bullet_memory.cpp).
void install_bullet_memory();

/// The world pose and scale of an object, taken in one walk up the hierarchy.
struct Placement {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};
Placement placement_of(const SceneObject& object);

/// Latest transform stamp of the object and its ancestors: it changes whenever the object's
/// world pose may have.
inline uint64_t chain_stamp(const SceneObject& object) {
    uint64_t s = 0;
    for (const SceneObject* o = &object; o; o = o->parent()) s = o->transform_stamp() > s ? o->transform_stamp() : s;
    return s;
}

// A pair of colliders found touching or overlapping in one step.
struct PairRecord {
    uint64_t key;  // the two serials, smaller first
    Collider* a;
    Collider* b;   // for overlaps: a is the trigger
    Vec3 point;
    Vec3 normal;   // toward a
};

// A trigger a fast body crossed within a step, `t` metres along its motion.
struct Crossing {
    Collider* trigger;
    RigidBody* body;
    float t;
};

struct PendingEvent {
    enum Kind : uint8_t { collision, trigger_enter, trigger_stay };
    Kind kind;
    Ref<Collider> a, b;
    Vec3 point, normal;     // normal toward a
    Vec3 relative_velocity;  // a's velocity minus b's
};

/// Bullet's dynamics world, changed in three places:
/// - no predictive contacts: Bullet solves those with zero restitution, which swallows the
///   bounce of a fast ball whenever the hit falls inside a step. The continuous sweep alone
///   stops the ball at the surface with its velocity intact, and the next step's ordinary
///   contact bounces it;
/// - that sweep (integrateTransforms) uses the physics world's exact casts instead of Bullet's
///   general convex cast, which is many times slower;
/// - contacts at seams between boxes are straightened before the solve (physics_seams.cpp).
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
        touches_.reserve(64);
    }
    PhysicsWorld::Impl* owner = nullptr;

    void solveConstraints(btContactSolverInfo& info) override;

protected:
    void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }
    void integrateTransforms(btScalar seconds) override;

private:
    struct Touch {
        btManifoldPoint* point;
        bool face;      // on a face of the box, not an edge or corner
        bool sits_out;  // left out of this solve
        btScalar distance;  // its own, while it sits out
        btVector3 outward;
        btVector3 on_box;
        const btCollisionObject* box;
        const btCollisionObject* other;
        bool box_is_b;  // the box is the manifold's body 1
    };
    std::vector<Touch> touches_;
    void straighten_seams();
};

}  // namespace physics_detail

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    // --- Building (physics_world.cpp) ---
    void refresh(SceneObject& object);
    void remove_body(RigidBody& body);
    void detach_collider(Collider& collider);
    void attach_collider(Collider& collider, RigidBody* body, const physics_detail::Placement& at);
    void build_body_shape(RigidBody& body);
    void apply_body_settings(RigidBody& body);
    void place_own_object(Collider& collider, const physics_detail::Placement& at);
    void sync_transforms();
    void write_back();
    void step(float seconds);

    // --- Events (physics_events.cpp) ---
    void collect_collisions();
    void collect_overlaps();
    /// Visits the Bullet objects whose boxes overlap the box from `lo` to `hi`.
    template <class Visit>
    void query_box(const btVector3& lo, const btVector3& hi, Visit visit);
    void deliver_events();

    // --- Casts (physics_casts.cpp) ---
    bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool include_triggers,
                 bool include_pointer_only);
    /// The first solid collider (not the body's own) that a sphere of `radius` meets moving from
    /// `from` to `to`, as the fraction of the way; hits the motion hardly approaches are skipped.
    /// Adds the triggers crossed before it to `crossings`.
    bool first_solid_hit(const RigidBody& body, const btVector3& from, const btVector3& to, float radius,
                         float allowed_penetration, float& fraction);
    /// Walks the colliders whose boxes, grown by `r`, the ray meets within `t_max` (which the
    /// visitor may shorten), calling visit(collider, its placement).
    template <class Visit>
    void cast(const btVector3& o, const btVector3& d, float r, const float& t_max, Visit visit);
    /// Calls leaf(object) for every Bullet object in the broadphase whose box, and every box
    /// above it in the tree, passes test(box). Both of Bullet's trees are walked.
    template <class Test, class Leaf>
    void walk_broadphase(Test test, Leaf leaf) {
        for (const btDbvt& tree : broadphase.m_sets) {
            if (!tree.m_root) continue;
            node_stack.clear();
            node_stack.push_back(tree.m_root);
            while (!node_stack.empty()) {
                const btDbvtNode* node = node_stack.back();
                node_stack.pop_back();
                if (!test(node->volume)) continue;
                if (node->isinternal()) {
                    node_stack.push_back(node->childs[0]);
                    node_stack.push_back(node->childs[1]);
                    continue;
                }
                leaf(static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(node->data)->m_clientObject));
            }
        }
    }

    /// The collider a Bullet object stands for; `child` picks a body's part.
    static Collider* collider_of(const btCollisionObject* object, int child);
    /// The body a Bullet object belongs to, or null for a static one.
    static RigidBody* body_of(const btCollisionObject* object);
    /// A pointer-only collider's own object: no overlap is ever tested against it.
    static bool is_pointer_only(const btCollisionObject* object);
    btCollisionObject* bullet_object(const Collider& c) const;
    template <class T>
    static void swap_remove(std::vector<T*>& list, T& item);

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    // Bullet's exact sphere-box test, which its default configuration leaves out for the
    // general convex one (GJK): a ball on the table meets boxes in nearly every pair.
    btSphereBoxCollisionAlgorithm::CreateFunc sphere_box;
    btSphereBoxCollisionAlgorithm::CreateFunc box_sphere;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    physics_detail::DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Vec3 gravity{0, -9.81f, 0};

    std::vector<RigidBody*> bodies;    // taking part, any order (slot = index)
    std::vector<Collider*> colliders;  // taking part, any order (slot = index)
    size_t triggers = 0;               // how many of them are triggers
    uint32_t next_serial = 1;
    uint64_t synced_clock = ~uint64_t{0};  // transform clock at the last sync
    std::vector<SceneObject*> to_refresh;  // found by a sync, built after it
    bool syncing = false;

    std::vector<physics_detail::PairRecord> touching, touching_next;
    std::vector<physics_detail::PairRecord> overlapping, overlapping_next;
    std::vector<physics_detail::Crossing> crossings;  // this step's
    std::vector<physics_detail::PendingEvent> events;
    std::vector<const btDbvtNode*> node_stack;  // walk_broadphase's, kept to stay allocation-free
};

}  // namespace rt
