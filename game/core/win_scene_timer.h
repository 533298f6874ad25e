// Counts the win scene's label down from "9" to "0", one step a second.
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class Win_Scene_Timer : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> timer_text;  // the countdown label

    void on_create() override;
    void on_start() override;
    /// The countdown sequence; started on this behaviour on start.
    rt::Sequence enumerator();

private:
    rt::Wait _wfs;
};
