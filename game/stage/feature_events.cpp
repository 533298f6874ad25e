/*
 * Turns a feature report into one text event carrying the reporting object's name.
 */
#include "game/stage/feature_events.h"

#include "runtime/app/event_stream.h"

void report_feature(std::string_view feature, const rt::SceneObject& where) {
    rt::events().emit_text("feature", {{"feature", feature}, {"object", where.name()}});
}
