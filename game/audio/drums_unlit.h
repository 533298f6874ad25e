// A marker on the drummer's unlit look; it has no fields and does nothing.
#pragma once

#include "runtime/object/behaviour.h"

class Drums_Unlit : public rt::Behaviour {};
