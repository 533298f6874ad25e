// The fixed half of the lit counter: "/ " and the number of targets to light.
#pragma once

#include <cstdint>

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class Score_NumberRemaining : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> text;
    int32_t number_of_collectibles = 0;

    void on_start() override;
    /// Writes "/ " and number_of_collectibles to the label; on start only.
    void update_text();
};
