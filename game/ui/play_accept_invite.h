// Marks the object for playing on from an accepted invitation: a multiplayer feature that has no function yet.
#pragma once

#include "runtime/object/behaviour.h"

/// Does nothing; scene objects may carry it.
class Play_AcceptInvite : public rt::Behaviour {};
