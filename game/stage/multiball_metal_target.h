// A target of the metal multiball: a ball lights it, and it lights its letter (M, E, T, A or L)
// on the metal multiball. A target with no letter set only lights itself.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class MM_AudioManager;
class Multiball_Metal;

class MultiBall_Metal_Target : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> unlit, lit;  // its two forms
    /// Which letter it lights; the first set, in the order M, E, T, A, L, counts.
    bool multiball_m = false, multiball_e = false, multiball_t = false, multiball_a = false, multiball_l = false;
    rt::Ref<Multiball_Metal> _multiball_metal;  // the metal multiball it reports to

    void on_create() override;
    void on_start() override;
    void on_collision(const rt::Collision& collision) override;

    /// Unlit again; its next hit rings the bell. Called by MultiBall_Metal_Reset.
    void Reset_Target();

private:
    rt::Ref<MM_AudioManager> _audiomanager;
    bool _firsttimehit = true;  // not hit since it was built or reset
};
