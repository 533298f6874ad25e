#include "game/stage/game_over.h"

#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

void GameOver::on_create() {
    rt::SceneObject* controller = rt::find_with_tag("mgr_gameplay");
    _gameplay_level_1 = controller ? controller->get<Gameplay_Level_1>() : nullptr;
}

void GameOver::on_trigger_enter(rt::Collider& other) {
    const rt::SceneObject& entering = other.object();
    if (!entering.compare_tag("ball") && !entering.compare_tag("multi_ball")) return;
    // The ball stays where it is: a lost attempt parks the main ball, and the next reset hides
    // the extra balls.
    Score_Mgr::balls_in_play -= 1;
    if (Score_Mgr::balls_in_play <= 0 && _gameplay_level_1) _gameplay_level_1->level_loose();
}

namespace {
const rt::Registration<GameOver> registration("GameOver");
}
