// Recenters the view when its object is pressed: a bare control with no feedback of its own.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/pointer/interactive_item.h"

class Center_View : public rt::Behaviour {
public:
    /// Taken from its own object on creation, whatever the scene set.
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;

    void on_create() override;
    /// Subscribes the down handler; on_disable takes it off again, so it stays subscribed once
    /// however often the control is enabled.
    void on_enable() override;
    void on_disable() override;

    /// The headset's current position and facing become the tracking origin.
    void recenter_view();

private:
    void HandleDown();
};
