// Weak handles: every object, component and behaviour is reachable through a small
// index + generation handle that reads as empty once its target is destroyed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace rt {

class Referable;

/// Index + generation. Generation 0 never names a live target, so a default handle is empty.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    friend bool operator==(Handle, Handle) = default;
};

namespace detail {
struct HandleSlot {
    Referable* target = nullptr;
    uint32_t generation = 0;
};
/// The process-wide slot table. Main thread only.
struct HandleTable {
    std::vector<HandleSlot> slots{HandleSlot{}};  // slot 0 is never used
    std::vector<uint32_t> free_slots;
    Handle acquire(Referable* target);
    void release(Handle h);
    Referable* resolve(Handle h) const {
        if (h.index >= slots.size()) return nullptr;
        const HandleSlot& s = slots[h.index];
        return s.generation == h.generation ? s.target : nullptr;
    }
};
HandleTable& handle_table();
[[noreturn]] void empty_reference_used(const char* type_hint);
}  // namespace detail

/// Base of everything a Ref can name. Acquires its handle on construction and releases it
/// on destruction; not copyable or movable, since the handle names this address.
class Referable {
public:
    Referable() : handle_(detail::handle_table().acquire(this)) {}
    virtual ~Referable() { detail::handle_table().release(handle_); }
    Referable(const Referable&) = delete;
    Referable& operator=(const Referable&) = delete;

    Handle handle() const { return handle_; }

private:
    Handle handle_;
};

/// A weak reference to a T. Reads as empty once the target is destroyed; test it with
/// `if (ref)` or `get()` before use. `->` on an empty reference stops the program with a
/// message (a programmer error), never undefined behaviour.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : handle_(target ? static_cast<const Referable*>(target)->handle() : Handle{}) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const {
        Referable* r = detail::handle_table().resolve(handle_);
        return r ? static_cast<T*>(r) : nullptr;
    }
    T* operator->() const {
        T* t = get();
        if (!t) detail::empty_reference_used(typeid_name());
        return t;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    Handle handle() const { return handle_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    static const char* typeid_name() { return __PRETTY_FUNCTION__; }
    Handle handle_;
};

/// Downcast of a reference; empty when the target is not a U.
template <class U, class T>
Ref<U> ref_cast(const Ref<T>& r) {
    return Ref<U>(dynamic_cast<U*>(r.get()));
}

}  // namespace rt
