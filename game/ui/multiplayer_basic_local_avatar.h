// Marks the object for the local player's avatar in a shared room: a multiplayer feature that has no function yet.
#pragma once

#include "runtime/object/behaviour.h"

/// Does nothing; scene objects may carry it.
class Multiplayer_BasicLocalAvatar : public rt::Behaviour {};
