/*
 * Completes a ramp once both of its drop targets have been hit and passes that on to multiball.
 * The drop target flags are set from outside, followed by a call to the test, which does its work
 * once until setup_ramp opens the ramp again.
 */
#include "game/stage/ramp.h"

#include "game/audio/mm_audio_manager.h"
#include "game/fx/looks.h"
#include "game/stage/feature_events.h"
#include "game/stage/multiball.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Ramp::on_start() {
    _multiball = rt::find_on_tagged<Multiball>("multiball");
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    setup_ramp();
}

void Ramp::setup_ramp() {
    looks::show(ramp_off_group, true);
    looks::show(ramp_on_group, false);
    has_been_hit_before = drop_target_1 = drop_target_2 = false;
}

void Ramp::test_ramp_complete() {
    // Returns after the first of the two hits, and again for hits on a ramp already completed; a
    // repeat would otherwise count this ramp as the second one too.
    if (!drop_target_1 || !drop_target_2 || has_been_hit_before) return;
    looks::show(ramp_on_group, true);
    looks::show(ramp_off_group, false);
    if (MM_AudioManager* audio = _audiomanager.get()) {
        audio->play_bell_1_sound();
        if (audio->voice_ramp) audio->voice_ramp->play();
    }
    report_feature("ramp", object());  // before multiball's own line, which this may bring
    if (Multiball* multiball = _multiball.get()) {
        // The first ramp completed in an attempt is the "left" one, whichever it is.
        if (multiball->ramp_left_lit) multiball->ramp_right_lit = true;
        else multiball->ramp_left_lit = true;
        // Asked after either ramp, as the fan mission may have been finished before or after it;
        // multiball itself decides whether all its conditions are met.
        multiball->check_if_multiball_should_liteup();
    }
    has_been_hit_before = true;
}

namespace {
const rt::Registration<Ramp> registration("Ramp", [](auto& t) {
    t.field("ramp_off_group", &Ramp::ramp_off_group);
    t.field("ramp_on_group", &Ramp::ramp_on_group);
    t.operation("setup_ramp", &Ramp::setup_ramp);
    t.operation("test_ramp_complete", &Ramp::test_ramp_complete);
});
}  // namespace
