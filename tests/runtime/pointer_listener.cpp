/*
 * Turns one item's pointer events into journal lines: creation subscribes four handlers, each
 * passes its event's name to note, and note appends the line before it runs the hook, so the hook
 * already sees that line.
 */
#include "tests/runtime/pointer_listener.h"

#include "runtime/scene/type_registry.h"

namespace test {

void PointerListener::on_create() {
    // An unset item leaves the listener with no subscriptions.
    if (rt::InteractiveItem* i = item.get()) {
        i->over.subscribe(*this, &PointerListener::HandleOver);
        i->out.subscribe(*this, &PointerListener::HandleOut);
        i->down.subscribe(*this, &PointerListener::HandleDown);
        i->click.subscribe(*this, &PointerListener::HandleClick);
    }
}

void PointerListener::note(const std::string& what) {
    journal().push_back(label + ":" + what);
    if (on_event_do) on_event_do(*this, what);
}

namespace {
const rt::Registration<PointerListener> registration("PointerListener", [](auto& t) {
    t.field("label", &PointerListener::label);
    t.field("item", &PointerListener::item);
    t.operation("HandleOver", &PointerListener::HandleOver);
    t.operation("HandleClick", &PointerListener::HandleClick);
});
}  // namespace

}  // namespace test
