// The skill shot: a 10-second countdown at the start of every attempt to strike the ball into
// the skill-shot target, for 10 s of bonus time.
#pragma once

#include <cstdint>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class FreeTime;
class MM_AudioManager;
class VFX_Manager;

/// On the level controller's mission_skillshot object.
class SkillShot : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> text;               // the seconds left
    rt::Ref<rt::SceneObject> target;           // the skill-shot target (it carries SkillShotTarget)
    rt::Ref<rt::SceneObject> freetime;         // the bonus-time display, with its FreeTime
    rt::Ref<rt::SceneObject> skill_time_vfx;   // shown for 0.4 s after a hit

    /// The skill shot was hit in this attempt; read by the tips.
    bool didwin = false;
    const int32_t skillshot_time_original_value = 10;
    static constexpr int32_t bonus_seconds = 10;  // given by a hit, and shown

    void on_create() override;
    /// Starts the countdown from skillshot_time_original_value.
    void on_enable() override;

    /// The main ball hit the target: +10 s now, 10 s of bonus shown, and the mission stays.
    void target_hit();
    /// Called by the level controller right after it activates the mission: target back, not
    /// won, countdown back to 10. Starts no countdown of its own. A bonus blink of the ended
    /// attempt stops here and takes only the shot's own seconds off free_time, so seconds
    /// banked since stay banked.
    void reset_skillshot();

    /// Seconds left on the countdown (below 0 once won and counting on).
    int32_t seconds_left() const { return _skillshot_countdown_int; }

private:
    rt::Sequence countdown();
    rt::Sequence skill_vfx_run();

    rt::Ref<VFX_Manager> _vfxmanager;
    rt::Ref<FreeTime> _freetime;
    rt::Ref<MM_AudioManager> _audiomanager;
    const rt::Wait _wfs{0.4f};
    const rt::Wait _wfs_one_second{1.0f};
    int32_t _skillshot_countdown_int = 0;
    rt::SequenceId _bonus_blink;  // the bonus display's blink, run by this behaviour after a hit
};
