// What the drop targets of the ramps and of the fan mission share: a lit material and two arrows
// as their looks, the managers they play on, and the balls they react to.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"
#include "runtime/scene/type_registry.h"

namespace rt {
struct Collision;
}
class MM_AudioManager;
class VFX_Manager;

class DropTargetLooks : public rt::Behaviour {
public:
    rt::MaterialRef lit_material;          // the target's material once hit
    rt::Ref<rt::SceneObject> arrow_unlit;  // shown while not hit
    rt::Ref<rt::SceneObject> arrow_lit;    // shown once hit

    /// Registers a member type under `type_name` with the three fields above, then what
    /// `describe_more` adds.
    template <class Target>
    static rt::Registration<Target> registration(std::string type_name,
                                                 void (*describe_more)(rt::TypeBuilder<Target>&));

    /// Shows its lit look: hit in this attempt.
    bool shows_lit() const { return _shows_lit; }

protected:
    /// Takes its own mesh renderer and the material it shows now, and finds the managers.
    void take_renderer_and_managers();
    /// Unlit arrow, the material it had when taken.
    void show_unlit();
    /// Lit material, lit arrow.
    void show_lit();
    /// The collision is with the main ball or an extra ball: the only hits that count.
    static bool by_a_ball(const rt::Collision& collision);
    /// Drums stem + 2 s, up to 5 s.
    void add_drums_time();
    /// The first hit of the attempt: an explosion here and bell_2, in the order given.
    void first_hit_explosion();
    void first_hit_bell();

    rt::Ref<rt::MeshRenderer> _meshrenderer;
    rt::MaterialRef _original_material;
    rt::Ref<VFX_Manager> _vfxmanager;
    rt::Ref<MM_AudioManager> _audiomanager;

private:
    bool _shows_lit = false;
};

template <class Target>
rt::Registration<Target> DropTargetLooks::registration(std::string type_name,
                                                       void (*describe_more)(rt::TypeBuilder<Target>&)) {
    return rt::Registration<Target>(std::move(type_name), [&](rt::TypeBuilder<Target>& t) {
        t.field("lit_material", &DropTargetLooks::lit_material);
        t.field("arrow_unlit", &DropTargetLooks::arrow_unlit);
        t.field("arrow_lit", &DropTargetLooks::arrow_lit);
        if (describe_more) describe_more(t);
    });
}
