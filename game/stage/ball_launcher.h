// A flashing launcher ball on the stage: a ball that hits it earns 2 s of level time, and the
// launcher disappears until the scene shows it again.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/physics/physics.h"
#include "runtime/render/material.h"

class MM_AudioManager;

/// On the launcher ball, which has a rigid body, a renderer and a collider.
class BallLauncher : public rt::Behaviour {
public:
    rt::Vec3 launch_angle;  // continuous force added on the first enable only

    // Made on start.
    rt::MaterialRef material;  // its renderer's own copy of the material, which the flashing changes
    rt::Wait wfs;              // 0.2 s
    bool first_launch_init = true;  // the first enable has not happened yet

    /// First enable: the launch. Every later enable: back to the start position, at rest, flashing.
    void on_enable() override;
    void on_start() override;
    void on_collision(const rt::Collision& collision) override;

    /// White and black emission in turn every 0.2 s, until the launcher is deactivated.
    rt::Sequence colour_sequence();

private:
    void park_at_start();

    rt::Ref<rt::RigidBody> _rigidbody;
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Vec3 _position_init;
    const rt::Vec3 _zerovector3{0.0f, 0.0f, 0.0f};
};
