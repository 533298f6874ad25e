// The registry of part types: each engine component and behaviour registers its name, how to
// make one, its designer-set fields and its named operations, once. The scene loader (and an
// inspector) set and read fields by name through it; scheduled calls find operations by name.
//
//     const rt::Registration<Win_Scene_Timer> registration("Win_Scene_Timer", [](auto& t) {
//         t.field("timer_text", &Win_Scene_Timer::timer_text);
//     });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "runtime/object/behaviour.h"
#include "runtime/object/component.h"
#include "runtime/scene/fields.h"

namespace rt {

/// One designer-set field of a type.
struct FieldInfo {
    std::string name;
    std::string_view value_type;  // for messages: "int32_t", "Ref<TextLabel>", ...
    /// Reads a scene-file value into the field of `part`; false with ctx.error on a bad value.
    std::function<bool(Component& part, const nlohmann::json& value, DecodeContext& ctx)> read;
    /// The field of `part` as JSON text.
    std::function<std::string(const Component& part)> write;
};

/// A parameterless operation that can be called by name (scheduled calls, pointer events).
struct OperationInfo {
    std::string name;
    void (Behaviour::*call)();
};

struct TypeInfo {
    std::string name;
    bool is_behaviour = false;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* field(std::string_view n) const;
    const OperationInfo* operation(std::string_view n) const;
};

class TypeRegistry {
public:
    /// The process-wide registry; filled by static registrations before main.
    static TypeRegistry& instance();
    /// Adds a type; a second type of the same name is a programmer error and stops the program.
    const TypeInfo& add(TypeInfo info);
    const TypeInfo* find(std::string_view name) const;
    const std::vector<const TypeInfo*>& all() const { return order_; }

private:
    std::unordered_map<std::string, std::unique_ptr<TypeInfo>> types_;
    std::vector<const TypeInfo*> order_;
};

/// Filled by Registration<T>; null while T is unregistered.
template <class T>
inline const TypeInfo* registered_type = nullptr;

/// Sets up a freshly made part of type T (type info, lifecycle hooks).
template <class T>
void init_part(T& part);

/// Describes T to the registry; used inside a Registration's describe function.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    /// `member` may be a field of a base class of T, for families that share their fields.
    template <class M, class Owner>
    TypeBuilder& field(std::string name, M Owner::*member) {
        static_assert(std::is_base_of_v<Owner, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.value_type = type_label<M>();
        f.read = [member](Component& part, const nlohmann::json& value, DecodeContext& ctx) {
            return decode(value, static_cast<T&>(part).*member, ctx);
        };
        f.write = [member](const Component& part) { return encode(static_cast<const T&>(part).*member); };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    TypeBuilder& operation(std::string name, void (T::*fn)()) {
        info_.operations.push_back({std::move(name), static_cast<void (Behaviour::*)()>(fn)});
        return *this;
    }

private:
    TypeInfo& info_;
};

/// Registers T under `name` at static-initialisation time.
template <class T>
class Registration {
public:
    template <class Describe>
    Registration(std::string name, Describe describe) {
        TypeInfo info;
        info.name = std::move(name);
        info.is_behaviour = std::is_base_of_v<Behaviour, T>;
        info.create = [] {
            auto part = std::make_unique<T>();
            init_part<T>(*part);
            return std::unique_ptr<Component>(std::move(part));
        };
        TypeBuilder<T> builder(info);
        describe(builder);
        registered_type<T> = &TypeRegistry::instance().add(std::move(info));
    }
    explicit Registration(std::string name) : Registration(std::move(name), [](TypeBuilder<T>&) {}) {}
};

namespace detail {
void set_part_type(Component& part, const TypeInfo* type);
}

template <class T>
void init_part(T& part) {
    detail::set_part_type(part, registered_type<T>);
    if constexpr (std::is_base_of_v<Behaviour, T>) detail_init_behaviour<T>(part);
}

}  // namespace rt
