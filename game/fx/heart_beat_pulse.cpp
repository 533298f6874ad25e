/*
 * Each beat is a sequence of its own that sets the two scales in turn and starts its successor as
 * its last act. The waits and scales are filled in once, before the first beat.
 */
#include "game/fx/heart_beat_pulse.h"

#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void HeartBeatPulse::on_enable() {
    if (!_hasbeeninitialized) {
        _wfs1 = rt::Wait{0.1f};
        _wfs2 = rt::Wait{0.2f};
        _scale_default = {1, 1, 1};
        _scale_bigger = {1.01f, 1.01f, 1.01f};
        _hasbeeninitialized = true;
    }
    start_sequence(pulse());
}

void HeartBeatPulse::on_disable() { stop_all_sequences(); }

rt::Sequence HeartBeatPulse::pulse() {
    object().set_local_scale(_scale_bigger);
    co_await _wfs1;
    object().set_local_scale(_scale_default);
    co_await _wfs2;
    // Disabling stops the beat at its pending wait, so this line is not reached and the chain
    // ends.
    start_sequence(pulse());
}

namespace {
const rt::Registration<HeartBeatPulse> registration("HeartBeatPulse");
}  // namespace
