// On a desktop-tethered headset, pauses game time and audio while the platform's overlay has
// taken focus, and resumes them when focus comes back.
#pragma once

#include "runtime/object/behaviour.h"

class Visor_Dash_Support : public rt::Behaviour {
public:
    void on_start() override;
    void on_frame() override;

private:
    bool _is_tether = false;
    bool _is_paused = true;  // so the first frame with focus sets the running state
};
