/*
 * Makes the empty marker known by name, without any fields.
 */
#include "game/ui/multiplayer_call_friend.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Multiplayer_CallFriend> registration("Multiplayer_CallFriend");
}
