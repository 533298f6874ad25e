/*
 * Runs a stage ball that is launched once and afterwards reappears in place. first_launch_init
 * picks the path in on_enable: launch, or park and flash. A hit by a ball adds play time, plays
 * the sounds, parks the launcher and deactivates it, so showing it again leads back through
 * on_enable.
 */
#include "game/stage/ball_launcher.h"

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "runtime/object/scene_object.h"
#include "runtime/object/world.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"

void BallLauncher::on_enable() {
    // The launch needs nothing that on_start prepares, whereas parking and flashing rely on its
    // position, material and wait.
    if (first_launch_init) {
        _rigidbody = object().get<rt::RigidBody>();
        if (_rigidbody) _rigidbody->add_force(launch_angle, rt::ForceMode::force);
        first_launch_init = false;
        return;
    }
    park_at_start();
    start_sequence(colour_sequence());
}

void BallLauncher::on_start() {
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    if (rt::Renderer* renderer = object().get<rt::Renderer>()) {
        renderer->material();  // makes the renderer's own copy, which it then shows
        material = renderer->shared_material();
    }
    wfs = rt::Wait{0.2f};
    _position_init = object().world_position();
}

// A full cycle takes two waits, 0.4 s in all; the loop has no end of its own.
rt::Sequence BallLauncher::colour_sequence() {
    for (;;) {
        if (material) material->set_color("_EmissionColor", rt::Color::white());
        co_await wfs;
        if (material) material->set_color("_EmissionColor", rt::Color::black());
        co_await wfs;
    }
}

void BallLauncher::on_collision(const rt::Collision& collision) {
    const rt::SceneObject& other = collision.object();
    // Contacts with anything but a main or extra ball leave the launcher as it is.
    if (!other.compare_tag("ball") && !other.compare_tag("multi_ball")) return;
    Score_Mgr::play_time = rt::add_clamped(Score_Mgr::play_time, 2);
    if (_audiomanager) {
        _audiomanager->play_bell_1_sound();
        _audiomanager->play_drums_2();
    }
    park_at_start();
    object().set_active(false);
}

// The body is stopped first and kept kinematic during the move, so the simulation does not drive
// it meanwhile; it turns dynamic again at the end. Without a body only the position is set.
void BallLauncher::park_at_start() {
    if (!_rigidbody) {
        object().set_world_position(_position_init);
        return;
    }
    _rigidbody->set_velocity(_zerovector3);
    _rigidbody->set_kinematic(true);
    object().set_world_position(_position_init);
    _rigidbody->set_kinematic(false);
}

namespace {
const rt::Registration<BallLauncher> registration(
    "BallLauncher", [](auto& t) { t.field("launch_angle", &BallLauncher::launch_angle); });
}
