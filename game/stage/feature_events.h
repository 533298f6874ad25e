// The table features' own lines in the event stream, so that a run's story can be read:
//     {"frame":812,"time":9.02,"event":"feature","feature":"ramp","object":"Ramp Left"}
// Features: "ramp" (a ramp completed), "fan_mission", "multiball_lit", "multiball_started" and
// "metal" (the five metal letters lit).
#pragma once

#include <string_view>

#include "runtime/object/scene_object.h"

/// Writes the line for `feature`, naming the object of the behaviour that reports it. Allocates
/// nothing; does nothing when the run writes no event stream.
void report_feature(std::string_view feature, const rt::SceneObject& where);
