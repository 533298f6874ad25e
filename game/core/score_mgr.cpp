/*
 * Registers the type by name; its state is static, defined inline in the header.
 */
#include "game/core/score_mgr.h"

#include "runtime/scene/type_registry.h"

namespace {
const rt::Registration<Score_Mgr> registration("Score_Mgr");
}
