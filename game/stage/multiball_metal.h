// The metal multiball: five letter targets M, E, T, A, L light one by one, and once all five
// are lit its `not_active` object gives way to its `active` one. It has its own two balls, which
// its reset puts back in place. Reset only by a MultiBall_Metal_Reset being enabled.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"

class Multiball_Metal : public rt::Behaviour {
public:
    /// The letters lit; a lit letter stays lit until the reset.
    bool multiball_m = false, multiball_e = false, multiball_t = false, multiball_a = false, multiball_l = false;
    rt::Ref<rt::SceneObject> not_active;  // shown until all five letters are lit
    rt::Ref<rt::SceneObject> active;      // shown once they are
    rt::Ref<rt::SceneObject> mball_1;     // its two balls
    rt::Ref<rt::SceneObject> mball_2;
    rt::Vec3 mball_1_position, mball_2_position;  // on creation

    void on_create() override;
    void on_start() override;

    /// Swaps not_active for active once all five letters are lit. Called by every letter target.
    void TestIfMultiballWon();
    /// Letters cleared, not_active shown, both balls back in their places at rest.
    void MultiBall_Reset();

private:
    void put_back(const rt::Ref<rt::SceneObject>& ball, const rt::Ref<rt::RigidBody>& body, rt::Vec3 where);

    rt::Ref<rt::RigidBody> mball_1_rigidbody, mball_2_rigidbody;
    bool _reported = false;  // the completion since the last reset is in the event stream
    static constexpr rt::Vec3 no_velocity{0.0f, 0.0f, 0.0f};
};
