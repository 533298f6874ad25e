/*
 * Holds the part types by name and looks up their fields and operations; a lookup that finds
 * nothing returns null, so callers must test the result.
 */
#include "runtime/scene/type_registry.h"

#include <cstdio>
#include <cstdlib>

namespace rt {

const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const FieldInfo& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* TypeInfo::operation(std::string_view n) const {
    for (const OperationInfo& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

TypeRegistry& TypeRegistry::instance() {
    static TypeRegistry registry;
    return registry;
}

// A duplicate name ends the program, so an entry is never replaced once added.
const TypeInfo& TypeRegistry::add(TypeInfo info) {
    if (types_.count(info.name)) {
        std::fprintf(stderr, "fatal: part type '%s' is registered twice\n", info.name.c_str());
        std::abort();
    }
    auto owned = std::make_unique<TypeInfo>(std::move(info));
    // The argument has been moved from by now, so the name has to be read through this reference.
    const TypeInfo& ref = *owned;
    order_.push_back(&ref);
    types_.emplace(ref.name, std::move(owned));
    return ref;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = types_.find(std::string(name));
    return it == types_.end() ? nullptr : it->second.get();
}

}  // namespace rt
