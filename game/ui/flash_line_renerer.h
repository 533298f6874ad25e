// Passes a menu object's pointer events on to the controller's pointer line: its over colour
// while the pointer is on the object, and the strike's white flash on a press.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/pointer/interactive_item.h"

class Controller_Button_Pressed;

class Flash_LineRenerer : public rt::Behaviour {
public:
    // Found on start: the item on its own object, and the line's colours on the head camera
    // (the object tagged "MainCamera"). Either may stay empty.
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;
    rt::Ref<Controller_Button_Pressed> _controllerbuttonpressed;

    void on_start() override;
    /// Subscribes the three handlers as soon as the item is known: one frame later on the first
    /// enable (the item is found on start), at once on later ones; without an item it keeps
    /// waiting. on_disable takes them off again, so each stays subscribed once per enable.
    void on_enable() override;
    void on_disable() override;

private:
    rt::Sequence subscribe_when_found();
    void HandleDown();
    void HandleOver();
    void HandleOut();

    rt::SequenceId _subscribing;  // the wait for the item, while it runs
};
