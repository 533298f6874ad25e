/*
 * Registers the empty marker by name; it has nothing to set.
 */
#include "game/ui/multiplayer_leave_room.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Multiplayer_LeaveRoom> registration("Multiplayer_LeaveRoom");
}
