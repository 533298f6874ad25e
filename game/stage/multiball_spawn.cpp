/*
 * Adds a ball to the shared count whenever its object is enabled and hands that object to the
 * gameplay controller.
 */
#include "game/stage/multiball_spawn.h"

#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Multiball_Spawn::on_enable() {
    // Counted even if no controller is found.
    Score_Mgr::balls_in_play += 1;
    if (Gameplay_Level_1* controller = rt::find_on_tagged<Gameplay_Level_1>("mgr_gameplay"))
        controller->ball_back_in_play(object());
}

namespace {
const rt::Registration<Multiball_Spawn> registration("Multiball_Spawn");
}  // namespace
