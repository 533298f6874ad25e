// SceneObject: a node of a scene with a name, a tag, an active flag, a transform, children and
// attached parts (engine components and behaviours).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/component.h"

namespace rt {

class World;

/// Scenes are numbered by the scene manager; 0 is no scene (objects kept across loads).
using SceneHandle = uint32_t;

namespace detail {
/// Counts transform changes of every object, so the physics can tell in one comparison that
/// nothing has moved since it last looked.
inline uint64_t transform_clock = 0;
/// Counts changes to which objects are live, active in the hierarchy and tagged what, in every
/// world of the process, so a search by tag made every frame can remember what it found (or
/// that it found nothing) until one happens.
inline uint64_t structure_clock = 0;
}  // namespace detail

class SceneObject : public Referable {
public:
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) {
        tag_ = std::move(tag);
        ++detail::structure_clock;
    }
    bool compare_tag(std::string_view tag) const { return tag_ == tag; }
    /// The id given in the scene file (prefixed inside template instances); empty at run time.
    const std::string& id() const { return id_; }

    bool active_self() const { return active_self_; }
    /// Its own flag and every ancestor's are set, and it is not destroyed.
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    /// Sets the own flag; runs the enable or disable callbacks of everything that changes state.
    void set_active(bool active);
    /// Destruction has been asked for; the object is inactive and goes at the end of the frame.
    bool destroyed() const { return destroyed_; }

    // --- Hierarchy ---
    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    /// Moves the object under `parent` (null: to the root), keeping its world pose.
    void set_parent(SceneObject* parent);
    SceneHandle scene() const { return scene_; }

    // --- Transform ---
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const { return local_rotation_; }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_position(Vec3 p) {
        local_position_ = p;
        touch_transform();
    }
    void set_local_rotation(Quat q) {
        local_rotation_ = normalize(q);
        touch_transform();
    }
    void set_local_scale(Vec3 s) {
        local_scale_ = s;
        touch_transform();
    }
    Vec3 world_position() const;
    Quat world_rotation() const;
    /// Product of the scales down the hierarchy (ignores shear from rotated parents).
    Vec3 world_scale() const;
    /// All three at once, for one walk up the parents instead of three.
    void world_transform(Vec3& position, Quat& rotation, Vec3& scale) const;
    void set_world_position(Vec3 p);
    void set_world_rotation(Quat q);
    /// A point given in this object's local space, in world space.
    Vec3 transform_point(Vec3 local) const;
    Vec3 forward() const { return world_rotation() * Vec3{0, 0, 1}; }
    Vec3 up() const { return world_rotation() * Vec3{0, 1, 0}; }
    Vec3 right() const { return world_rotation() * Vec3{1, 0, 0}; }
    /// The value of detail::transform_clock at this object's last transform change (its own,
    /// not its parents'); 0 if it never changed after loading.
    uint64_t transform_stamp() const { return transform_stamp_; }

    // --- Parts ---
    const std::vector<std::unique_ptr<Component>>& parts() const { return parts_; }
    /// The first part that is a T, or null.
    template <class T>
    T* get() const {
        for (const auto& p : parts_)
            if (auto* t = dynamic_cast<T*>(p.get())) return t;
        return nullptr;
    }
    /// The first T on this object or, failing that, on its nearest ancestor that has one.
    template <class T>
    T* get_in_parents() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->get<T>()) return t;
        return nullptr;
    }
    /// Every T on this object and its descendants, depth first.
    template <class T>
    void get_in_children(std::vector<T*>& out) const {
        for (const auto& p : parts_)
            if (auto* t = dynamic_cast<T*>(p.get())) out.push_back(t);
        for (SceneObject* c : children_) c->get_in_children(out);
    }
    /// Attaches a new T. On an object that is active in the hierarchy, a behaviour is created
    /// and enabled at once, and gets its start before its first frame.
    template <class T, class... Args>
    T& add(Args&&... args);

private:
    friend class World;
    friend class SceneBuilder;
    friend class Behaviour;
    void attach(std::unique_ptr<Component> part);
    void attach_live(Component& part);
    void touch_transform() { transform_stamp_ = ++detail::transform_clock; }

    std::string name_;
    std::string tag_;
    std::string id_;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool live_ = false;  // committed to the world (not a half-built scene)
    bool destroyed_ = false;
    bool flipping_ = false;          // scratch mark of a lifecycle walk
    bool destroy_notified_ = false;  // destruction callbacks have run
    uint32_t index_ = 0;             // position in the world's object list
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    SceneHandle scene_ = 0;
    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_{1, 1, 1};
    uint64_t transform_stamp_ = 0;
    std::vector<std::unique_ptr<Component>> parts_;
};

}  // namespace rt

#include "runtime/object/behaviour.h"
#include "runtime/scene/type_registry.h"

namespace rt {

template <class T, class... Args>
T& SceneObject::add(Args&&... args) {
    auto part = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *part;
    init_part<T>(ref);
    attach(std::move(part));
    if (live_) attach_live(ref);
    return ref;
}

}  // namespace rt
