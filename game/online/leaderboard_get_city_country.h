// An empty behaviour: scenes may carry it; it has no fields and does nothing.
#pragma once

#include "runtime/object/behaviour.h"

class Leaderboard_Get_City_Country : public rt::Behaviour {};
