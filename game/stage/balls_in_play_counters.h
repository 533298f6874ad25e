// Two on-screen counters of the balls in play (balls_in_play), refreshed every frame.
#pragma once

#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"

class Debug_BallsInPlay : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> _text;

    void on_frame() override;
};

class Test_Multibiall : public rt::Behaviour {
public:
    rt::Ref<rt::TextLabel> ui_counter;

    void on_frame() override;
};
