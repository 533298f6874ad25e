#include "game/stage/game_over.h"

#include <algorithm>

#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

namespace {
constexpr size_t room_for_balls = 8;  // more than any table holds, so counting out never allocates
}

void GameOver::on_create() {
    rt::SceneObject* controller = rt::find_with_tag("mgr_gameplay");
    _gameplay_level_1 = controller ? controller->get<Gameplay_Level_1>() : nullptr;
    _balls_out.reserve(room_for_balls);
}

void GameOver::on_trigger_enter(rt::Collider& other) {
    rt::SceneObject& entering = other.object();
    if (!entering.compare_tag("ball") && !entering.compare_tag("multi_ball")) return;
    const auto counted = std::find_if(_balls_out.begin(), _balls_out.end(),
                                      [&](const rt::Ref<rt::SceneObject>& out) { return out.get() == &entering; });
    if (counted != _balls_out.end()) return;
    _balls_out.emplace_back(&entering);
    // The ball stays where it is: a lost attempt parks the main ball, and the next reset hides
    // the extra balls.
    Score_Mgr::balls_in_play -= 1;
    if (Score_Mgr::balls_in_play <= 0 && _gameplay_level_1) _gameplay_level_1->level_loose();
}

void GameOver::all_balls_back_in_play() { _balls_out.clear(); }

void GameOver::ball_back_in_play(const rt::SceneObject& ball) {
    std::erase_if(_balls_out, [&](const rt::Ref<rt::SceneObject>& out) { return out.get() == &ball || !out; });
}

namespace {
const rt::Registration<GameOver> registration("GameOver");
}
