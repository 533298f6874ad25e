// A heartbeat: the object swells to 1.01 for 0.1 s, then rests at 1 for 0.2 s, from every
// enable on. The scales are absolute, so the object should have a local scale of 1.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"

class HeartBeatPulse : public rt::Behaviour {
public:
    void on_enable() override;
    /// Ends the beat, so that the next enable starts the only one.
    void on_disable() override;

private:
    rt::Sequence pulse();

    rt::Wait _wfs1;
    rt::Wait _wfs2;
    rt::Vec3 _scale_default;
    rt::Vec3 _scale_bigger;
    bool _hasbeeninitialized = false;
};
