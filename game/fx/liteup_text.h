// Turns a label white whenever its object is enabled.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class Liteup_Text : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> text_to_liteup;

    void on_enable() override;
};
