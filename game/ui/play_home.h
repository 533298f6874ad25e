// A menu button that takes the player back to the home scene.
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/pointer/interactive_item.h"

/// The caption is white while the pointer is over the button and red once it leaves; a press
/// goes home at once.
class PlayHome : public rt::Behaviour {
public:
    rt::Ref<rt::InteractiveItem> m_InteractiveItem;  // the button's pointer events
    rt::Ref<rt::TextLabel> _labeltext;               // the caption

    /// Subscribes the handlers; on_disable takes the same handlers off again, so each stays
    /// subscribed once however often the button is enabled.
    void on_enable() override;
    void on_disable() override;

    /// The home scene (2), through the loading scene.
    void Play_Home();

private:
    void HandleOver();
    void HandleOut();
    void HandleDown();
};
