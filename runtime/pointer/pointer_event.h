// An event of the pointer layer, with the handlers of the behaviours that listen to it.
#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/base/handle.h"
#include "runtime/object/behaviour.h"

namespace rt {

/// One pointer event of an item. Handlers are parameterless operations of behaviours:
///     item->click.subscribe(*this, &Start_Button::HandleClick);
/// A handler subscribed twice runs twice; unsubscribing removes one subscription and does nothing
/// if there is none. Handlers of destroyed behaviours are skipped. Subscriptions made while the
/// event is raised run from the next raise on; unsubscribing during a raise is safe. Disabling a
/// behaviour does not unsubscribe it (do that in on_disable when wanted).
class PointerEvent {
public:
    PointerEvent() = default;
    PointerEvent(const PointerEvent&) = delete;
    PointerEvent& operator=(const PointerEvent&) = delete;

    template <class T>
    void subscribe(T& listener, void (T::*handler)()) {
        static_assert(std::is_base_of_v<Behaviour, T>);
        add(listener, static_cast<Call>(handler));
    }
    template <class T>
    void unsubscribe(T& listener, void (T::*handler)()) {
        static_assert(std::is_base_of_v<Behaviour, T>);
        remove(listener, static_cast<Call>(handler));
    }
    /// By the operation's registered name; an unknown name logs a warning and subscribes nothing.
    void subscribe(Behaviour& listener, std::string_view operation);
    void unsubscribe(Behaviour& listener, std::string_view operation);

    /// Runs every handler, in the order subscribed.
    void raise();

private:
    using Call = void (Behaviour::*)();
    struct Handler {
        Ref<Behaviour> listener;
        Call call;  // null once unsubscribed during a raise
    };
    void add(Behaviour& listener, Call call);
    void remove(Behaviour& listener, Call call);

    std::vector<Handler> handlers_;
    int raising_ = 0;
    bool holes_ = false;
};

}  // namespace rt
