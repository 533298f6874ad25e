/*
 * Registers the marker type by its name alone.
 */
#include "game/audio/drums_unlit.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Drums_Unlit> registration("Drums_Unlit");
}
