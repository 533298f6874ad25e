// Sets the target frame rate when its scene starts.
#pragma once

#include "runtime/object/behaviour.h"

class Start_Information : public rt::Behaviour {
public:
    void on_start() override;
};
