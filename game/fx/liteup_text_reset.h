// Greys out the thirteen target labels whenever its object is enabled; unset labels are skipped.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class Liteup_Text_Reset : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> text_to_reset_1, text_to_reset_2, text_to_reset_3, text_to_reset_4, text_to_reset_5,
        text_to_reset_6, text_to_reset_7, text_to_reset_8, text_to_reset_9, text_to_reset_10, text_to_reset_11,
        text_to_reset_12, text_to_reset_13;
    rt::Color grey_color;  // set at each enable

    void on_enable() override;
};
