// The lost attempt, on the controller's Loose object: silences the band, waits 3 s, then starts
// the next attempt (timer, relaunch, next tip) and deactivates its object for the next loss.
#pragma once

#include "runtime/components/timeline_player.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

namespace rt {
class RigidBody;
}
class MM_AudioManager;
class Level_Timer;
class Launch_Object_Projectile;
class Tips;

class Loose_Sequence : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> ball;
    rt::Ref<rt::TimelinePlayer> _timeline_notrequired;  // may be absent; restarted with the next attempt

    void on_enable() override;
    /// Started on every enable.
    rt::Sequence loose_sequence();

private:
    rt::Ref<rt::RigidBody> _rigidbody;
    rt::Wait wfs_timevalue;
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<Level_Timer> _level_timer;
    rt::Ref<Launch_Object_Projectile> _launch_object_projectile;
    bool first_init = false;
    rt::Ref<Tips> _tips;
};
