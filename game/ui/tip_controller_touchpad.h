// Keeps a reference to the text label of the touchpad tip; the game never writes that text.
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class Tip_Controller_Touchpad : public rt::Behaviour {
public:
    bool has_been_initialized = false;  // the label has been looked up
    rt::Ref<rt::TextLabel> tiptext;     // the label on its own object

    void on_enable() override;
};
