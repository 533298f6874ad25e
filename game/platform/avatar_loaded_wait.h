// On the first visit of a scene holding it in a run, hides the play and tutorial buttons (and
// their effects) for 5 s while the player's avatar loads, then brings the buttons back.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class AvatarLoaded_Wait : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> _play, _tutorial;          // the buttons held back
    rt::Ref<rt::SceneObject> _play_vfx, _tutorial_vfx;  // their effects, hidden with them

    /// Does nothing once the hold-back has passed in this run; otherwise starts it.
    void on_start() override;

private:
    rt::Sequence waitforavatarload();

    rt::Wait _wfs;
};
