// Parts attached to scene objects: engine components and, derived from them, behaviours.
#pragma once

#include <string>
#include <string_view>

#include "runtime/base/handle.h"

namespace rt {

class SceneObject;
struct TypeInfo;
class Component;
namespace detail {
void set_part_type(Component& part, const TypeInfo* type);
}

/// Anything attached to a scene object. A component lives exactly as long as its object and
/// is destroyed with it; `object()` is valid for the component's whole life.
class Component : public Referable {
public:
    SceneObject& object() const { return *object_; }
    /// The registered type, or null for a type that was never registered.
    const TypeInfo* type() const { return type_; }
    std::string_view type_name() const;
    /// The id given in the scene file, empty for parts made at run time.
    const std::string& id() const { return id_; }

    /// Engine hooks: the object became active or inactive in the hierarchy (or the component
    /// was attached to an active object, or its object is being destroyed while active).
    /// For engine components; behaviours use their lifecycle callbacks instead.
    virtual void on_activated() {}
    virtual void on_deactivated() {}

    /// Whether this part is a Behaviour (see rt::as_behaviour); set once, by Behaviour.
    bool is_behaviour() const { return is_behaviour_; }

protected:
    void mark_as_behaviour() { is_behaviour_ = true; }

private:
    friend class World;
    friend class SceneObject;
    friend class SceneBuilder;
    friend void detail::set_part_type(Component& part, const TypeInfo* type);
    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool engaged_ = false;  // on_activated ran and on_deactivated has not
    bool is_behaviour_ = false;
    std::string id_;
};

}  // namespace rt
