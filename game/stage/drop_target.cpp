/*
 * Lights a drop target when a ball hits it and reports the hit to its ramp. Both kinds run the
 * same code; the member pointer flag_ selects which of the ramp's flags is read and set.
 */
#include "game/stage/drop_target.h"

#include "runtime/base/log.h"

void RampDropTarget::on_create() {
    take_renderer_and_managers();
    _ramp = object().get_in_parents<Ramp>();
    if (!_ramp) rt::log_warning("drop target '", object().name(), "' has no Ramp on it or above it: it completes nothing");
    setup_droptarget();
}

void RampDropTarget::setup_droptarget() { show_unlit(); }

void RampDropTarget::on_collision(const rt::Collision& collision) {
    if (!by_a_ball(collision)) return;
    show_lit();
    Ramp* ramp = _ramp.get();
    // The flag is tested before it is set, which limits the explosion and bell to the first hit.
    if (ramp && !(ramp->*flag_)) {
        first_hit_explosion();
        first_hit_bell();
        ramp->*flag_ = true;
    }
    // Called after the flag is set, so the test already counts this hit.
    if (ramp) ramp->test_ramp_complete();
    add_drums_time();
}

namespace {
void operations_1(rt::TypeBuilder<DropTarget_1>& t) { t.operation("setup_droptarget", &DropTarget_1::setup_droptarget); }
void operations_2(rt::TypeBuilder<DropTarget_2>& t) { t.operation("setup_droptarget", &DropTarget_2::setup_droptarget); }
const auto registration_1 = DropTargetLooks::registration<DropTarget_1>("DropTarget_1", operations_1);
const auto registration_2 = DropTargetLooks::registration<DropTarget_2>("DropTarget_2", operations_2);
}  // namespace
