// Pressing it goes straight back to the home scene, without the loading scene.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/pointer/interactive_item.h"

class InviteFriend : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the control's pointer events

    /// Subscribes the down handler; on_disable takes it off again, so it stays subscribed once
    /// however often the control is enabled.
    void on_enable() override;
    void on_disable() override;

private:
    /// Loads the home scene (2) in place of everything; level_to_load is left as it is.
    void HandleDown();
};
