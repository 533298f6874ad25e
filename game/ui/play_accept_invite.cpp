/*
 * Registers a behaviour without fields or operations under its name.
 */
#include "game/ui/play_accept_invite.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Play_AcceptInvite> registration("Play_AcceptInvite");
}
