// Leaves the win scene after 5 s through the loading scene, to whatever level_to_load names.
#pragma once

#include "runtime/object/behaviour.h"

class Win_Scene_Sequence : public rt::Behaviour {
public:
    void on_start() override;

private:
    rt::Sequence leave_sequence();
    rt::Wait _wfs;
};
