// A switch for VR mode: each press flips a flag that nothing else reads yet.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/pointer/interactive_item.h"

class VR_OnOff : public rt::Behaviour {
public:
    /// Taken from its own object on creation, whatever the scene set.
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;
    /// True for every new switch; flipped by each press.
    bool vr_on = true;

    void on_create() override;
    /// Subscribes the down handler; on_disable takes it off again, so it stays subscribed once
    /// however often the switch is enabled.
    void on_enable() override;
    void on_disable() override;

private:
    void HandleDown();
    void vr_toggle_enabled();
};
