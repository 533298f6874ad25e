// A ramp of the table, guarded by two drop targets (one DropTarget_1, one DropTarget_2) placed
// under its object: once both are hit in an attempt, the ramp lights up and counts towards
// multiball.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class MM_AudioManager;
class Multiball;

class Ramp : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> ramp_off_group;  // shown while not completed
    rt::Ref<rt::SceneObject> ramp_on_group;   // shown once completed
    /// Its drop target of the first / second kind has been hit in this attempt.
    bool drop_target_1 = false, drop_target_2 = false;
    /// Completed in this attempt.
    bool has_been_hit_before = false;

    void on_start() override;

    /// Back to open: off group shown, no drop target hit. On start and at every level reset.
    void setup_ramp();
    /// Completes the ramp once both drop targets are hit, once per attempt. Called by both
    /// drop targets after every hit.
    void test_ramp_complete();

private:
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<Multiball> _multiball;
};
