/*
 * Places and pushes the main ball through its rigid body. Enabling finds the body once and stops
 * it; start records the launch point and the camera position, which later launches and strikes
 * rely on. The first launch waits a frame in a sequence, while a relaunch is immediate.
 */
#include "game/stage/launch_object_projectile.h"

#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Launch_Object_Projectile::on_enable() {
    if (is_first_time_run) {
        _rigidbody = object().get<rt::RigidBody>();
        is_first_time_run = false;
    }
    // Done at every enable, so a ball hidden and shown again does not keep its old motion.
    if (_rigidbody) _rigidbody->set_velocity(no_velocity);
}

void Launch_Object_Projectile::on_start() {
    // Recorded before startup_sequence moves the ball away, or the launch point would be lost.
    ballposition_at_start = object().world_position();
    // Taken once: recentering the view later does not change where strikes push away from.
    if (rt::SceneObject* head = rt::find_with_tag("MainCamera")) hitting_object = head->world_position();
    start_sequence(startup_sequence());
}

rt::Sequence Launch_Object_Projectile::startup_sequence() {
    object().set_world_position(ballposition_temp_moved);
    co_await _wfs;
    object().set_world_position(ballposition_at_start);
    if (_rigidbody) _rigidbody->add_force(launch_force, rt::ForceMode::force);
}

void Launch_Object_Projectile::hit_rigidbody_now() {
    // With the ball at (0, 1, 2) and the recorded camera at (0, 1, 0), the direction is (0, 0, 1)
    // and the force (0, 0, 1500); distance does not change the strength.
    const rt::Vec3 direction = rt::normalize(object().world_position() - hitting_object);
    if (_rigidbody) _rigidbody->add_force(rt::scale(direction, multforce), rt::ForceMode::force);
}

void Launch_Object_Projectile::launch_skillshot() {
    object().set_world_position(ballposition_at_start);
    if (!_rigidbody) return;
    // Stopped first, because the force adds to whatever motion is left.
    _rigidbody->set_velocity(no_velocity);
    _rigidbody->add_force(launch_force, rt::ForceMode::force);
}

namespace {
const rt::Registration<Launch_Object_Projectile> registration("Launch_Object_Projectile", [](auto& t) {
    t.field("launch_force", &Launch_Object_Projectile::launch_force);
    t.operation("hit_rigidbody_now", &Launch_Object_Projectile::hit_rigidbody_now);
    t.operation("launch_skillshot", &Launch_Object_Projectile::launch_skillshot);
});
}
