// The bonus-time display: blinks "+" and the banked bonus seconds, then clears the bonus and
// hides itself.
#pragma once

#include <string>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

/// On a text label (the level controller's ui_bonustime, the skill-shot and fan feedback labels).
class FreeTime : public rt::Behaviour {
public:
    rt::Wait wfs;            // 0.1 s, made on the first enable
    bool first_init = true;  // the first enable has not happened yet

    /// Takes the text to blink from free_time now, and starts mytimer on itself.
    void on_enable() override;

    /// The blink: 11 times off and on, 0.1 s each, then free_time := 0 and the display's object
    /// is deactivated. Other behaviours may run it as their own sequence right after activating
    /// the display; it then blinks the text taken at that enable.
    rt::Sequence mytimer();

private:
    void first_enable();

    rt::Ref<rt::TextLabel> _text;
    std::string _string;  // "+" and free_time, taken when enabled
};
