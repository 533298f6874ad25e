/*
 * Keeps an ordered list of listener and method pairs and calls them on raise. Handlers may change
 * the list while it is being walked, so raising_ counts the raises in progress, removal then only
 * blanks the entry and sets holes_, and the outermost raise compacts the list when it ends.
 */
#include "runtime/pointer/pointer_event.h"

#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

namespace rt {

void PointerEvent::add(Behaviour& listener, Call call) { handlers_.push_back({Ref<Behaviour>(&listener), call}); }

void PointerEvent::remove(Behaviour& listener, Call call) {
    // The latest subscription goes first, so subscribe/unsubscribe pairs nest.
    for (size_t i = handlers_.size(); i-- > 0;) {
        Handler& h = handlers_[i];
        if (h.call != call || h.listener.get() != &listener) continue;
        if (raising_) {
            h.call = nullptr;
            holes_ = true;
        } else {
            handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

void PointerEvent::subscribe(Behaviour& listener, std::string_view operation) {
    const OperationInfo* op = listener.type() ? listener.type()->operation(operation) : nullptr;
    if (!op) {
        log_warning("cannot subscribe '", operation, "' of '", listener.object().name(), "': ", listener.type_name(),
                    " has no such operation");
        return;
    }
    add(listener, op->call);
}

void PointerEvent::unsubscribe(Behaviour& listener, std::string_view operation) {
    if (const OperationInfo* op = listener.type() ? listener.type()->operation(operation) : nullptr)
        remove(listener, op->call);
}

void PointerEvent::raise() {
    ++raising_;
    // Index loop over the handlers there were at the start: handlers may subscribe more.
    const size_t count = handlers_.size();
    for (size_t i = 0; i < count; ++i) {
        // Copied because a handler that subscribes may reallocate handlers_, which would leave a
        // reference dangling.
        const Handler h = handlers_[i];
        if (!h.call) continue;
        Behaviour* b = h.listener.get();
        if (!b || b->object().destroyed()) continue;
        (b->*h.call)();
    }
    // A nested raise leaves the count above zero, so entries the outer loop still indexes are not
    // shifted. Entries of destroyed listeners go at the same time, though only when some removal
    // left a hole.
    if (--raising_ == 0 && holes_) {
        holes_ = false;
        std::erase_if(handlers_, [](const Handler& h) { return !h.call || !h.listener; });
    }
}

}  // namespace rt
