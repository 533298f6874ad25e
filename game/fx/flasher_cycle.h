// The two-phase cycle the flashers blink with, written once for the family.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/sequence/sequence.h"

/// A sequence routine for `flasher` to start: `show_phase(1)`, then wait the rt::Wait it returns,
/// then `show_phase(2)` and its wait, and again from phase 1. `show_phase(p)` puts up look p and
/// hides the other one. The cycle never ends by itself; it ends with the flasher's sequences.
template <class ShowPhase>
rt::Sequence flasher_cycle(rt::Behaviour& /*flasher*/, ShowPhase show_phase) {
    for (;;) {
        co_await show_phase(1);
        co_await show_phase(2);
    }
}
