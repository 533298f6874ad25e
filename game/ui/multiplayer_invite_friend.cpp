/*
 * Registers the type by name, with no fields or operations.
 */
#include "game/ui/multiplayer_invite_friend.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Multiplayer_InviteFriend> registration("Multiplayer_InviteFriend");
}
