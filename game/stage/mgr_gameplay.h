// Stage manager: shows or hides the three musicians and spawns short-lived effect copies.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/resources.h"

class Mgr_Gameplay : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> drummer, guitarist, bassist;
    // Templates (content/prefabs/) copied by the effect operations; the scene names them.
    rt::Asset<rt::Prefab> energy_fx, star_fx, bad_fx, final_fx;
    // Held for the scene; nothing here uses them.
    rt::Ref<rt::SceneObject> star, bad, energy, final, tap_object_highlighted;
    rt::Ref<rt::SceneObject> white_canvas;  // the full-screen canvas spawned at the latest enable, hidden

    void on_create() override;
    /// Spawns one more hidden "canvas_fullscreen"; earlier copies stay in the scene.
    void on_enable() override;

    void turn_all_off();
    void turn_on_drummer();
    void turn_on_bassist();
    void turn_on_guitarist();

    // Each spawns its own copy of a template at `mytransform`'s position and rotation, destroyed
    // after 1 s.
    void end_fx_activate(const rt::SceneObject& mytransform);
    void gem_fx_activate(const rt::SceneObject& mytransform);
    void bad_fx_activate(const rt::SceneObject& mytransform);
    /// As the others, with the copy turned so that its forward axis points at the player's head.
    void reset_fx_activate(const rt::SceneObject& mytransform);

private:
    rt::SceneObject* fx_copy(const rt::Asset<rt::Prefab>& fx, const rt::SceneObject& mytransform);
};
