/*
 * Runs one endless sequence over six lights, started after the waits have been built on creation.
 * Both passes of a cycle use the same order, so the first light lit is also the first to go dark.
 */
#include "game/fx/pulse.h"

#include "game/fx/looks.h"
#include "runtime/scene/type_registry.h"

void Pulse::on_create() {
    _time_interval = rt::Wait{time_interval};
    _chase_speed = rt::Wait{chase_speed};
}

void Pulse::on_start() { start_sequence(pulse()); }

std::array<const rt::Ref<rt::SceneObject>*, 6> Pulse::chase_order() const {
    return {&pulse_1, &pulse_2, &pulse_3, &pulse_4, &pulse_5, &pulse_6};
}

void Pulse::all_off() {
    for (const rt::Ref<rt::SceneObject>* light : chase_order()) looks::show(*light, false);
}

rt::Sequence Pulse::pulse() {
    for (;;) {
        // Clears lights the scene left on before the first pass; in later cycles the second loop
        // has already switched them off.
        all_off();
        for (const rt::Ref<rt::SceneObject>* light : chase_order()) {
            looks::show(*light, true);
            co_await _chase_speed;
        }
        for (const rt::Ref<rt::SceneObject>* light : chase_order()) {
            looks::show(*light, false);
            co_await _chase_speed;
        }
        // Adds to the step after the last light: with chase_speed 0.1 and time_interval 1 the dark
        // lasts 1.1 s and the cycle 12 x 0.1 + 1 = 2.2 s.
        co_await _time_interval;
    }
}

namespace {
const rt::Registration<Pulse> registration("Pulse", [](auto& t) {
    t.field("time_interval", &Pulse::time_interval);
    t.field("chase_speed", &Pulse::chase_speed);
    t.field("pulse_1", &Pulse::pulse_1);
    t.field("pulse_2", &Pulse::pulse_2);
    t.field("pulse_3", &Pulse::pulse_3);
    t.field("pulse_4", &Pulse::pulse_4);
    t.field("pulse_5", &Pulse::pulse_5);
    t.field("pulse_6", &Pulse::pulse_6);
});
}  // namespace
