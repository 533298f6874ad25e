/*
 * Asks the clock for 60 frames a second once, as the behaviour starts.
 */
#include "game/core/start_information.h"

#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"

void Start_Information::on_start() { rt::time().set_target_frame_rate(60); }

namespace {
const rt::Registration<Start_Information> registration("Start_Information");
}
