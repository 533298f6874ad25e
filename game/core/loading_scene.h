// The loading scene's behaviour: brings up the scene named by level_to_load.
#pragma once

#include "runtime/object/behaviour.h"

class LoadingScene : public rt::Behaviour {
public:
    void on_start() override;

private:
    rt::Sequence load_sequence();
};
