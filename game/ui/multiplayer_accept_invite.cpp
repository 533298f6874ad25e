/*
 * Registers the empty behaviour by name, with no fields to set.
 */
#include "game/ui/multiplayer_accept_invite.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Multiplayer_AcceptInvite> registration("Multiplayer_AcceptInvite");
}
