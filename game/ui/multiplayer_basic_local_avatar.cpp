/*
 * Registers the type name alone; the behaviour has no fields or operations.
 */
#include "game/ui/multiplayer_basic_local_avatar.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Multiplayer_BasicLocalAvatar> registration("Multiplayer_BasicLocalAvatar");
}
