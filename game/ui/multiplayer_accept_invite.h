// Marks the object for accepting a friend's invitation: a multiplayer feature that has no function yet.
#pragma once

#include "runtime/object/behaviour.h"

/// Does nothing; scene objects may carry it.
class Multiplayer_AcceptInvite : public rt::Behaviour {};
