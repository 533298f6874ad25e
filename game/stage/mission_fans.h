// The fan mission: its two drop targets (Mission_Fans_Droptarget_1 and _2, under its object)
// complete it once both are hit in an attempt; its light comes on and it counts towards
// multiball. The fans themselves (Mission_Fans_FanHit) give bonus time on their own.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class MM_AudioManager;
class Multiball;

/// One per table.
class Mission_Fans : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> lit;  // the mission's light, shown once complete
    /// Its drop target of the first / second kind has been hit in this attempt; the drop
    /// targets set and clear them.
    bool droptarget_1 = false, droptarget_2 = false;
    /// Completed in this attempt.
    bool has_been_hit_before = false;

    void on_start() override;

    /// Light off, not completed. On start and at every level reset.
    void setup_mission_fans();
    /// Completes the mission once both drop targets are hit, once per attempt.
    void test_mission_fans_complete();

private:
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<Multiball> _multiball;
};
