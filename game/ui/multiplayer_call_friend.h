// Marks the object for calling a friend into the room: a multiplayer feature that has no function yet.
#pragma once

#include "runtime/object/behaviour.h"

/// Does nothing; scene objects may carry it.
class Multiplayer_CallFriend : public rt::Behaviour {};
