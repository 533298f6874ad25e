// Spoken gameplay tips: one of four tips over its backdrop for 2.2 s at the level's start and
// after every lost ball, then the skill-shot call-out unless the skill shot was won. The backdrop
// is whatever the scene makes it (the stage's is a panel at the foot of the lane, below the ball).
#pragma once

#include <cstdint>

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class MM_AudioManager;
class SkillShot;

/// On the scene object tagged "tips".
class Tips : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> blackout_sphere;  // the backdrop, active while a tip is on view
    rt::Ref<rt::SceneObject> tip_title;        // only ever deactivated here
    rt::Ref<rt::SceneObject> tip1;
    rt::Ref<rt::SceneObject> tip2;
    rt::Ref<rt::SceneObject> tip3;
    rt::Ref<rt::SceneObject> tip4;
    rt::Ref<MM_AudioManager> _audiomanager;  // owner of the voice lines
    rt::Ref<SkillShot> _skillshot;           // its didwin is read

    /// Which tip the next showing displays, 1 to 4; lives as long as the behaviour (not saved).
    int32_t tip_count = 1;

    /// Shows the first tip as soon as the level starts.
    void on_start() override;

    /// Starts a showing (tip_show). Does not cut short one still on view: both run on.
    void tips_show();
    /// Hides everything at once and ends every showing, skill-shot call-out included.
    void tips_hide();
    /// One showing, as a sequence of this behaviour.
    rt::Sequence tip_show();

private:
    const rt::Wait _wfs_showtip{2.2f};  // one wait reused by every showing
};
