// Marks the object for leaving the shared room: a multiplayer feature that has no function yet.
#pragma once

#include "runtime/object/behaviour.h"

/// Does nothing; scene objects may carry it.
class Multiplayer_LeaveRoom : public rt::Behaviour {};
