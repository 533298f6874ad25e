/*
 * Hides the three musicians on creation and offers operations that show them one at a time, each
 * leaving the others as they are. The four effect methods share one path: fx_copy spawns a
 * template at the given object's pose, and the caller schedules the copy's destruction. No
 * reference to a copy is kept, so copies of one effect may overlap.
 */
#include "game/stage/mgr_gameplay.h"

#include "runtime/object/world.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

namespace {
constexpr float kFxLifetime = 1.0f;

void set(const rt::Ref<rt::SceneObject>& o, bool active) {
    if (o) o->set_active(active);
}
}  // namespace

void Mgr_Gameplay::on_create() { turn_all_off(); }

void Mgr_Gameplay::on_enable() {
    rt::SceneObject* canvas = rt::scenes().spawn("canvas_fullscreen", {0, 0, 0});
    // Stored before the null check, so a failed spawn leaves white_canvas empty instead of
    // pointing at an earlier canvas.
    white_canvas = canvas;
    if (canvas) canvas->set_active(false);
}

void Mgr_Gameplay::turn_all_off() {
    set(drummer, false);
    set(guitarist, false);
    set(bassist, false);
}

void Mgr_Gameplay::turn_on_drummer() { set(drummer, true); }
void Mgr_Gameplay::turn_on_bassist() { set(bassist, true); }
void Mgr_Gameplay::turn_on_guitarist() { set(guitarist, true); }

// Returns null for an unset template name and passes on a null from spawn; the callers take either
// as no effect to show.
rt::SceneObject* Mgr_Gameplay::fx_copy(const rt::Asset<rt::Prefab>& fx, const rt::SceneObject& mytransform) {
    if (fx.name.empty()) return nullptr;
    return rt::scenes().spawn(fx.name, mytransform.world_position(), mytransform.world_rotation());
}

void Mgr_Gameplay::end_fx_activate(const rt::SceneObject& mytransform) {
    if (rt::SceneObject* copy = fx_copy(energy_fx, mytransform)) rt::destroy(*copy, kFxLifetime);
}

void Mgr_Gameplay::gem_fx_activate(const rt::SceneObject& mytransform) {
    if (rt::SceneObject* copy = fx_copy(star_fx, mytransform)) rt::destroy(*copy, kFxLifetime);
}

void Mgr_Gameplay::bad_fx_activate(const rt::SceneObject& mytransform) {
    if (rt::SceneObject* copy = fx_copy(bad_fx, mytransform)) rt::destroy(*copy, kFxLifetime);
}

void Mgr_Gameplay::reset_fx_activate(const rt::SceneObject& mytransform) {
    rt::SceneObject* copy = fx_copy(final_fx, mytransform);
    if (!copy) return;
    // Faces the player's head; with no head camera it keeps the given rotation.
    if (rt::SceneObject* head = rt::find_with_tag("MainCamera")) {
        const rt::Vec3 to_head = head->world_position() - copy->world_position();
        // A copy exactly at the head's position has no direction to face and keeps its rotation.
        // The height difference counts: a copy at (0, 1, 3) and a head at (0, 2, 0) give (0, 1,
        // -3), so the copy also tilts upwards.
        if (rt::length(to_head) > 0) copy->set_world_rotation(rt::look_rotation(to_head));
    }
    rt::destroy(*copy, kFxLifetime);
}

namespace {
const rt::Registration<Mgr_Gameplay> registration("Mgr_Gameplay", [](auto& t) {
    using M = Mgr_Gameplay;
    // Declares the template that on_enable spawns by a fixed name; the effect templates are named
    // through the fields below.
    t.spawns_templates({"canvas_fullscreen"});
    t.field("drummer", &M::drummer);
    t.field("guitarist", &M::guitarist);
    t.field("bassist", &M::bassist);
    t.field("energy_fx", &M::energy_fx);
    t.field("star_fx", &M::star_fx);
    t.field("bad_fx", &M::bad_fx);
    t.field("final_fx", &M::final_fx);
    t.field("star", &M::star);
    t.field("bad", &M::bad);
    t.field("energy", &M::energy);
    t.field("final", &M::final);
    t.field("tap_object_highlighted", &M::tap_object_highlighted);
    t.operation("turn_all_off", &M::turn_all_off);
    t.operation("turn_on_drummer", &M::turn_on_drummer);
    t.operation("turn_on_bassist", &M::turn_on_bassist);
    t.operation("turn_on_guitarist", &M::turn_on_guitarist);
});
}  // namespace
