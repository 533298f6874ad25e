/*
 * Runs multiball on two tracks that reset_multiball returns to their start together. On one, the
 * two ramp flags and fans_lit light the multiball sign once; on the other, two locks show the
 * extra balls and schedule the hiding of the object that holds them. The locks do not depend on
 * the sign: both made start multiball whether it is lit or not.
 */
#include "game/stage/multiball.h"

#include "game/audio/mm_audio_manager.h"
#include "game/fx/looks.h"
#include "game/stage/feature_events.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

namespace {

void play(const rt::Ref<rt::AudioSource>& source) {
    if (source) source->play();
}

// As sound_all_on: the whole song for 6 s.
void all_stems_for_six_seconds(MM_AudioManager& audio) {
    // Assigned, not added: a second call sets the times to 6 again, not to 12.
    audio.drums_track_time = audio.bass_track_time = audio.guitar_track_time = 6.0f;
}

}  // namespace

// The balls' places are recorded at creation, because reset_multiball later returns the balls to
// them.
void Multiball::on_create() {
    if (multiball_ball_1) multiball_1_initial_position = multiball_ball_1->world_position();
    if (multiball_ball_2) multiball_2_initial_position = multiball_ball_2->world_position();
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
}

void Multiball::on_start() {
    looks::show(lit_multiball, false);
    looks::show(unlit_multiball, true);
}

void Multiball::play_video() {
    if (videoPlayer) videoPlayer->play();
}

void Multiball::check_if_multiball_should_liteup() {
    // multiball_already_completed is set when the sign lights, not when the extra balls appear; it
    // keeps the video, voice and report from repeating on later calls.
    if (multiball_already_completed || !ramp_left_lit || !ramp_right_lit || !fans_lit) return;
    // Started already (both locks made before it was lit): lighting it now would call for locks
    // that are gone.
    if (multiball_lock_1 && multiball_lock_2) return;
    looks::show(lit_multiball, true);
    looks::show(unlit_multiball, false);
    multiball_already_completed = true;
    play_video();
    if (_audiomanager) play(_audiomanager->voice_multiball_lit);
    report_feature("multiball_lit", object());
}

// Both locks share these steps, each passing its own flag and light. The flag is set before the
// closing check, so whichever lock comes second starts multiball in the same call, in either
// order.
void Multiball::lock_made(bool& lock, const rt::Ref<rt::SceneObject>& light) {
    lock = true;
    looks::show(light, true);
    if (MM_AudioManager* audio = _audiomanager.get()) {
        audio->play_bell_1_sound();
        audio->play_drums_2();
        all_stems_for_six_seconds(*audio);
    }
    check_if_multiball_complete();
}

void Multiball::multiball_lock_1_activate() { lock_made(multiball_lock_1, completed_1); }
void Multiball::multiball_lock_2_activate() { lock_made(multiball_lock_2, completed_2); }

void Multiball::check_if_multiball_complete() {
    if (!multiball_lock_1 || !multiball_lock_2) return;
    // Each extra ball's Multiball_Spawn counts it in play as it shows.
    looks::show(multiball_balls, true);
    // The unlit sign is not brought back here: after a lit start both signs stay hidden until the
    // reset.
    looks::show(lit_multiball, false);
    if (MM_AudioManager* audio = _audiomanager.get()) {
        audio->play_win_1_sound();
        audio->play_drums_2();
        all_stems_for_six_seconds(*audio);
        play(audio->voice_multiball);
    }
    // A sequence rather than a scheduled call, so that the reset can call it off: a release left
    // over from an earlier attempt would open the holder of the next multiball early.
    stop_sequence(_pending_release);
    _pending_release = start_sequence(release_after_start());
    play_video();
    report_feature("multiball_started", object());
}

// The holder stays up for _release_delay after the balls are shown, then is hidden to let them go.
rt::Sequence Multiball::release_after_start() {
    co_await _release_delay;
    multiball_ball_colliderobject_hit();
}

// Also registered as an operation, so the scene can hide the holder before the delay ends; the
// pending release then only hides it a second time.
void Multiball::multiball_ball_colliderobject_hit() { looks::show(multiball_balls_colliderobject, false); }

void Multiball::put_back(const rt::Ref<rt::SceneObject>& ball, rt::Vec3 where) {
    if (!ball) return;
    // At rest as well: a ball that kept the speed it had when it was hidden would not wait in
    // its place at the next start.
    rt::RigidBody* body = ball->get<rt::RigidBody>();
    if (body) {
        body->set_velocity({});
        body->set_angular_velocity({});
        // Kinematic across the move and dynamic again after it, as Loose_Sequence does with the
        // main ball. A ball without a body is simply moved.
        body->set_kinematic(true);
    }
    ball->set_world_position(where);
    if (body) body->set_kinematic(false);
}

void Multiball::reset_multiball() {
    looks::show(lit_multiball, false);
    looks::show(unlit_multiball, true);
    // The completed flag has to fall together with the three feature flags: left set, it would
    // keep the sign from lighting in the next attempt.
    multiball_already_completed = ramp_left_lit = ramp_right_lit = fans_lit = false;
    looks::show(multiball_collider_1, true);
    looks::show(multiball_collider_2, true);
    multiball_lock_1 = multiball_lock_2 = false;
    looks::show(multiball_balls_colliderobject, true);
    stop_sequence(_pending_release);
    _pending_release = {};
    put_back(multiball_ball_1, multiball_1_initial_position);
    put_back(multiball_ball_2, multiball_2_initial_position);
    looks::show(multiball_balls, false);
    // The group goes off while each ball's own switch goes on, so showing the group at the next
    // start is enough to bring out both balls, even if one was hidden during play.
    looks::show(multiball_ball_1, true);
    looks::show(multiball_ball_2, true);
    // The parents are switched on as well, because a collider that is active under an inactive
    // parent still takes no part in the scene.
    if (multiball_collider_1 && multiball_collider_1->parent()) multiball_collider_1->parent()->set_active(true);
    if (multiball_collider_2 && multiball_collider_2->parent()) multiball_collider_2->parent()->set_active(true);
    looks::show(completed_1, false);
    looks::show(completed_2, false);
}

namespace {
const rt::Registration<Multiball> registration("Multiball", [](auto& t) {
    t.field("lit_multiball", &Multiball::lit_multiball);
    t.field("unlit_multiball", &Multiball::unlit_multiball);
    t.field("completed_1", &Multiball::completed_1);
    t.field("completed_2", &Multiball::completed_2);
    t.field("multiball_collider_1", &Multiball::multiball_collider_1);
    t.field("multiball_collider_2", &Multiball::multiball_collider_2);
    t.field("multiball_balls", &Multiball::multiball_balls);
    t.field("multiball_balls_colliderobject", &Multiball::multiball_balls_colliderobject);
    t.field("multiball_ball_1", &Multiball::multiball_ball_1);
    t.field("multiball_ball_2", &Multiball::multiball_ball_2);
    t.field("videoPlayer", &Multiball::videoPlayer);
    // The ramp and fans flags are not registered here; Mission_Fans, for one, sets fans_lit
    // directly and then calls this check.
    t.operation("check_if_multiball_should_liteup", &Multiball::check_if_multiball_should_liteup);
    t.operation("reset_multiball", &Multiball::reset_multiball);
    t.operation("multiball_lock_1_activate", &Multiball::multiball_lock_1_activate);
    t.operation("multiball_lock_2_activate", &Multiball::multiball_lock_2_activate);
    t.operation("multiball_ball_colliderobject_hit", &Multiball::multiball_ball_colliderobject_hit);
});
}  // namespace
