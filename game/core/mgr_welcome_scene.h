// Leaves the welcome scene after 27 s, through the loading scene, for the welcome scene again.
#pragma once

#include <cstdint>

#include "runtime/object/behaviour.h"

class MGR_WelcomeScene : public rt::Behaviour {
public:
    void on_enable() override;

private:
    rt::Sequence welcome_sequence();

    const int32_t scene_int = 0;   // the loading scene
    const rt::Wait wfs{27.0f};
};
