// The world: owns every scene object and runs the behaviour lifecycle (creation, enable, start,
// physics step, frame, disable, destruction) in the order the runtime promises.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/handle.h"
#include "runtime/object/scene_object.h"

namespace rt {

class SequenceScheduler;

class World {
public:
    explicit World(SequenceScheduler& sequences);
    /// Destroys every object, running their disable and destruction callbacks.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Makes a live object at the root of the active scene (or under `parent`, in the parent's
    /// scene). It has no parts yet; parts added to it join the lifecycle at once.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    /// The scene that objects made at run time belong to; set by the scene manager.
    void set_active_scene(SceneHandle scene) { active_scene_ = scene; }

    /// Makes an object that is not yet part of the world: it runs no callbacks and is found by
    /// nothing until `commit`. For the scene loader, which builds a whole scene before deciding.
    SceneObject& stage_object(std::string name, std::string id, SceneHandle scene);
    /// Makes staged objects live, then runs creation and enable callbacks object by object in
    /// the given order, parents' flags first.
    void commit(const std::vector<SceneObject*>& staged);
    /// Frees staged objects that were never committed; no callbacks run.
    void discard(const std::vector<SceneObject*>& staged);

    /// Marks `object` and its children destroyed: they are inactive at once (disable callbacks
    /// run) and freed at the end of the frame, after their destruction callbacks.
    void destroy(SceneObject& object);
    /// Destroys `object` after `delay` seconds of game time.
    void destroy_after(SceneObject& object, float delay);
    /// Destroys every object of `scene`.
    void destroy_scene(SceneHandle scene);
    /// Moves a root object and its children out of their scene, so replacing loads keep them.
    void keep_across_loads(SceneObject& object);

    // --- Finding (objects active in the hierarchy only) ---
    /// The first object with `tag` in creation order. A walk over every object: what is asked
    /// every frame remembers its answer until detail::structure_clock moves.
    SceneObject* find_with_tag(std::string_view tag) const;
    /// Calls of find_with_tag so far, for tests and diagnosis.
    uint64_t tag_searches() const { return tag_searches_; }
    template <class T>
    T* find_first() const {
        for (const auto& o : objects_) {
            if (!o || !o->active_in_hierarchy_) continue;
            if (T* t = o->get<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> find_all() const {
        std::vector<T*> out;
        for (const auto& o : objects_) {
            if (!o || !o->active_in_hierarchy_) continue;
            for (const auto& p : o->parts_)
                if (auto* t = dynamic_cast<T*>(p.get())) out.push_back(t);
        }
        return out;
    }
    /// Every live object in creation order (destroyed ones included until freed).
    template <class F>
    void for_each_object(F&& f) const {
        for (const auto& o : objects_)
            if (o && o->live_) f(*o);
    }
    size_t object_count() const { return object_count_; }

    // --- Frame phases, called by the engine ---
    void run_physics_step();
    /// "On start" for every behaviour that has not started yet, then "every frame".
    void run_frame(double game_time);
    /// Delayed destructions that are due, then the destruction of everything marked.
    void flush_destroyed(double game_time);

    // --- Used by SceneObject and Behaviour ---
    void set_active(SceneObject& object, bool active);
    void set_parent(SceneObject& object, SceneObject* parent);
    void set_enabled(Behaviour& behaviour, bool enabled);
    void attach_live(Component& part);

private:
    void activate_subtree(SceneObject& root);
    void deactivate_subtree(SceneObject& root);
    void collect_flips(SceneObject& root, bool now_active, std::vector<SceneObject*>& out);
    void engage(SceneObject& object);
    void disengage(SceneObject& object);
    void create_behaviour(Behaviour& b);
    void begin_running(Behaviour& b);
    void end_running(Behaviour& b);
    void mark_destroyed(SceneObject& object, std::vector<SceneObject*>& out);
    void free_object(SceneObject* object);
    void compact_lists();
    std::vector<SceneObject*>& scratch();
    void release_scratch() { --scratch_depth_; }

    SequenceScheduler& sequences_;
    SceneHandle active_scene_ = 0;
    std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order; null once freed
    size_t object_count_ = 0;
    bool objects_dirty_ = false;
    mutable uint64_t tag_searches_ = 0;

    std::vector<Behaviour*> frame_list_;    // running behaviours with an every-frame callback
    std::vector<Behaviour*> physics_list_;  // running behaviours with a physics-step callback
    bool lists_dirty_ = false;
    std::vector<Ref<Behaviour>> start_queue_;

    struct DelayedDestroy {
        double when;
        Ref<SceneObject> object;
    };
    std::vector<DelayedDestroy> delayed_;
    std::vector<SceneObject*> destroy_queue_;
    double now_ = 0;

    // Reused by nested walks; each list is boxed so that growing the pool inside a walk never
    // moves a list an outer walk is still using.
    std::vector<std::unique_ptr<std::vector<SceneObject*>>> scratch_pool_;
    size_t scratch_depth_ = 0;
};

/// The running engine's world.
World& world();

/// Shorthands for game code.
inline SceneObject* find_with_tag(std::string_view tag) { return world().find_with_tag(tag); }
/// The first T on the object tagged `tag` (how behaviours find the stage's managers); null when
/// no active object has the tag or it carries no T.
template <class T>
T* find_on_tagged(std::string_view tag) {
    SceneObject* o = world().find_with_tag(tag);
    return o ? o->get<T>() : nullptr;
}
template <class T>
T* find_first() { return world().find_first<T>(); }
template <class T>
std::vector<T*> find_all() { return world().find_all<T>(); }
inline void destroy(SceneObject& object) { world().destroy(object); }
inline void destroy(SceneObject& object, float delay) { world().destroy_after(object, delay); }

}  // namespace rt
