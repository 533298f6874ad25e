// Keeps its own object active only on the tethered group of headsets.
#pragma once

#include "runtime/object/behaviour.h"

class Tether_YesNo : public rt::Behaviour {
public:
    void on_start() override;
};
