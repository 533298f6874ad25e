// Colours its object's text label; the scene binds the operations to events of its own.
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class TextColorChange : public rt::Behaviour {
public:
    /// Finds the label on its own object; the operations do nothing without one.
    void on_start() override;

    void TurnTextBlack();
    void TurnTextWhite();
    void TurnTextRed();
    void TurnTextGrey();

private:
    rt::Ref<rt::TextLabel> _text;
};
