// Multiball, on the object tagged "multiball": lit once both ramps and the fan mission are
// complete, started when the main ball has made both locks. Two extra balls then join play, held
// at their places for 5 s (or until the main ball enters the release trigger).
#pragma once

#include "runtime/base/math.h"
#include "runtime/components/video_player.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class MM_AudioManager;

class Multiball : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> lit_multiball;    // shown while lit and waiting for the locks
    rt::Ref<rt::SceneObject> unlit_multiball;  // shown while not lit (hidden from the start to the reset)
    rt::Ref<rt::SceneObject> completed_1;      // the light of lock 1, shown once it is made
    rt::Ref<rt::SceneObject> completed_2;
    /// The lock triggers (Multiball_Lock_1, Multiball_Lock_2), each under the housing it hides.
    rt::Ref<rt::SceneObject> multiball_collider_1;
    rt::Ref<rt::SceneObject> multiball_collider_2;
    rt::Ref<rt::SceneObject> multiball_balls;                 // the extra balls' group; inactive until the start
    rt::Ref<rt::SceneObject> multiball_balls_colliderobject;  // holds the extra balls in place while active
    rt::Ref<rt::SceneObject> multiball_ball_1;                // the extra balls (tag "multi_ball")
    rt::Ref<rt::SceneObject> multiball_ball_2;
    rt::Ref<rt::VideoPlayer> videoPlayer;  // optional: played when multiball lights and when it starts

    bool multiball_lock_1 = false, multiball_lock_2 = false;
    /// Written by the ramps: the first and the second ramp completed in this attempt.
    bool ramp_left_lit = false, ramp_right_lit = false;
    /// Written by the fan mission.
    bool fans_lit = false;
    /// Lit in this attempt: multiball lights once per attempt; only the reset clears it.
    bool multiball_already_completed = false;
    rt::Vec3 multiball_1_initial_position, multiball_2_initial_position;  // on creation

    void on_create() override;
    void on_start() override;

    /// Lights multiball once both ramps and the fan mission are complete, once per attempt.
    void check_if_multiball_should_liteup();
    /// Back to unlit, no lock made, the extra balls hidden at their places at rest, the holder
    /// back and any pending release called off. Called by the level controller's reset.
    void reset_multiball();
    /// A lock made (whether or not multiball is lit); the second one starts multiball.
    void multiball_lock_1_activate();
    void multiball_lock_2_activate();
    /// Releases the extra balls: their holder goes.
    void multiball_ball_colliderobject_hit();

private:
    void lock_made(bool& lock, const rt::Ref<rt::SceneObject>& light);
    void check_if_multiball_complete();
    rt::Sequence release_after_start();
    void play_video();
    void put_back(const rt::Ref<rt::SceneObject>& ball, rt::Vec3 where);

    rt::Ref<MM_AudioManager> _audiomanager;
    rt::SequenceId _pending_release;
    const rt::Wait _release_delay{5.0f};
};
