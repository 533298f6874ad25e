// Behaviour: a game class attached to a scene object, driven by the lifecycle callbacks.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "runtime/object/component.h"
#include "runtime/sequence/sequence.h"

namespace rt {

struct Collision;
class Collider;

/// Base of every game behaviour. Override the callbacks you need, in a public section: the
/// runtime calls only those a type overrides, so an empty `on_frame` costs nothing.
///
/// A behaviour runs while it is enabled and its object is active in the hierarchy.
class Behaviour : public Component {
public:
    Behaviour() { mark_as_behaviour(); }

    /// Once, the first time the object is active in the hierarchy; before `on_enable`.
    virtual void on_create() {}
    /// Every time the behaviour starts to run.
    virtual void on_enable() {}
    /// Once, before the first `on_frame`, after every behaviour of the same load was created.
    virtual void on_start() {}
    /// Every fixed physics step, before the step itself.
    virtual void on_physics_step() {}
    /// Once per frame.
    virtual void on_frame() {}
    /// Every time the behaviour stops running (deactivated, disabled, destroyed while running).
    virtual void on_disable() {}
    /// Once, when the object is destroyed (scene unload included), if it was ever created.
    virtual void on_destroy() {}

    // Physics events, after the physics step that raised them (see runtime/physics/physics.h).
    /// A collider of this object began to touch another solid collider.
    virtual void on_collision(const Collision& /*collision*/) {}
    /// `other` began to overlap a trigger of this object, or a collider of this object began to
    /// overlap the trigger `other`.
    virtual void on_trigger_enter(Collider& /*other*/) {}
    /// Every physics step while that overlap lasts, the first right after on_trigger_enter.
    virtual void on_trigger_stay(Collider& /*other*/) {}

    bool enabled() const { return enabled_; }
    /// Enables or disables the behaviour; its sequences go on either way.
    void set_enabled(bool enabled);
    /// Enabled, created and on an object active in the hierarchy.
    bool is_running() const { return running_; }

    /// Starts `routine` as a sequence owned by this behaviour: it runs at once up to its first
    /// wait, and ends when this behaviour's object is deactivated or destroyed, or on
    /// `stop_all_sequences`. The routine may belong to another behaviour. Starting on an object
    /// that is not active logs a warning and does nothing, returning an empty id.
    SequenceId start_sequence(Sequence routine);
    /// Ends every sequence this behaviour owns; safe from inside one of them.
    void stop_all_sequences();
    void stop_sequence(SequenceId id);

    /// Runs `operation` on this behaviour after `delay` seconds of game time. Dropped if the
    /// behaviour is destroyed first; deactivation does not drop it.
    template <class T>
    void schedule(float delay, void (T::*operation)()) {
        static_assert(std::is_base_of_v<Behaviour, T>);
        schedule_member(delay, static_cast<void (Behaviour::*)()>(operation));
    }
    /// As above, by the operation's registered name; an unknown name logs a warning.
    void schedule(float delay, std::string_view operation_name);

    // Hook bits, set once per instance from the concrete type's overrides.
    enum Hooks : uint8_t { hook_frame = 1, hook_physics_step = 2 };

private:
    friend class World;
    friend class SequenceScheduler;
    friend class SceneBuilder;
    template <class T>
    friend void detail_init_behaviour(Behaviour& b);
    void schedule_member(float delay, void (Behaviour::*operation)());

    bool enabled_ = true;
    bool created_ = false;
    bool running_ = false;
    bool started_ = false;
    bool start_queued_ = false;
    uint8_t hooks_ = hook_frame | hook_physics_step;
    int32_t frame_slot_ = -1;    // index in the world's every-frame list
    int32_t physics_slot_ = -1;  // index in the world's physics-step list
    uint32_t first_sequence_ = 0;     // head of the list of owned sequences (0: none)
    uint32_t routine_sequences_ = 0;  // sequences that run a routine of this behaviour for another owner
};

/// `part` as a Behaviour, or null for an engine component: a flag test where hot paths would
/// otherwise pay for a dynamic_cast.
inline Behaviour* as_behaviour(Component& part) {
    return part.is_behaviour() ? static_cast<Behaviour*>(&part) : nullptr;
}

/// Which lifecycle callbacks T overrides; lets the world skip the others.
template <class T>
constexpr uint8_t behaviour_hooks() {
    uint8_t h = 0;
    if constexpr (!std::is_same_v<decltype(&T::on_frame), void (Behaviour::*)()>) h |= Behaviour::hook_frame;
    if constexpr (!std::is_same_v<decltype(&T::on_physics_step), void (Behaviour::*)()>)
        h |= Behaviour::hook_physics_step;
    return h;
}

template <class T>
void detail_init_behaviour(Behaviour& b) {
    b.hooks_ = behaviour_hooks<T>();
}

}  // namespace rt
