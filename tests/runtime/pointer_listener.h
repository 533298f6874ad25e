// A behaviour that listens to pointer events and writes each into the shared journal as
// "<label>:<event>", with a hook a test can hang extra work on.
#pragma once

#include <functional>
#include <string>

#include "runtime/object/behaviour.h"
#include "runtime/pointer/interactive_item.h"
#include "tests/runtime/probe.h"

namespace test {

class PointerListener : public rt::Behaviour {
public:
    std::string label;
    /// Subscribed to all four events of this item when the listener is created.
    rt::Ref<rt::InteractiveItem> item;
    /// Extra work run inside a handler, after its journal line, with the event's name.
    std::function<void(PointerListener&, const std::string&)> on_event_do;

    void on_create() override;
    void HandleOver() { note("over"); }
    void HandleOut() { note("out"); }
    void HandleDown() { note("down"); }
    void HandleClick() { note("click"); }
    void other() { note("other"); }

    void note(const std::string& what);
};

}  // namespace test
