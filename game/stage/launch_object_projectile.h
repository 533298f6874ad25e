// The main ball's launch point, its strike force and its launches: at scene start and after a
// lost attempt.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/physics/physics.h"

/// On the main ball, beside its rigid body.
class Launch_Object_Projectile : public rt::Behaviour {
public:
    rt::Vec3 launch_force;  // continuous force of the launch at scene start and of the relaunch

    // Taken on start.
    rt::Vec3 ballposition_at_start;  // the launch point
    rt::Vec3 hitting_object;         // the head camera's position; every strike pushes away from it

    const rt::Vec3 multforce{1500.0f, 1500.0f, 1500.0f};  // per-axis strength of a strike
    const rt::Vec3 ballposition_temp_moved{0.0f, 0.0f, 0.0f};  // where the ball spends one frame at scene start
    const rt::Vec3 no_velocity{0.0f, 0.0f, 0.0f};
    bool is_first_time_run = true;  // the first enable has not happened yet

    void on_enable() override;
    void on_start() override;

    /// The strike force, added to whatever motion the ball has. Called by Ball_Hit.
    void hit_rigidbody_now();
    /// The relaunch from the launch point, at rest first. Called by the lose sequence at its end.
    void launch_skillshot();

private:
    rt::Sequence startup_sequence();

    rt::Ref<rt::RigidBody> _rigidbody;
    const rt::Wait _wfs{0.0f};  // resumes on the next frame
};
