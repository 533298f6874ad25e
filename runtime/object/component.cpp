/*
 * Gives a component's registered type name, or a placeholder without one, and sets that type from
 * outside.
 */
#include "runtime/object/component.h"

#include "runtime/scene/type_registry.h"

namespace rt {

std::string_view Component::type_name() const { return type_ ? std::string_view(type_->name) : "(unregistered)"; }

namespace detail {
void set_part_type(Component& part, const TypeInfo* type) { part.type_ = type; }
}  // namespace detail

}  // namespace rt
