/*
 * Loads the saved level into Score_Mgr on creation and shows it, then raises it on each call of
 * level_increase. Score_Mgr::level is the shared value that the label, the save and the event are
 * all written from, so it is changed before any of them.
 */
#include "game/stage/score_level_value.h"

#include <string>

#include "game/core/saved_progress.h"
#include "game/core/score_mgr.h"
#include "game/online/skyboard_login.h"
#include "game/progress/visor_achievements.h"
#include "runtime/app/event_stream.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Score_Level_Value::on_create() {
    _skyboardlogin = rt::find_on_tagged<SkyboardLogin>("skyboard");
    saved_progress::load(saved_progress::level, Score_Mgr::level);
    if (level_value_text_label) level_value_text_label->text = std::to_string(Score_Mgr::level);
}

void Score_Level_Value::level_increase() {
    Score_Mgr::level = rt::add_clamped(Score_Mgr::level, 1);
    // Tested after the raise: going from 11 to 12 leaves the flag alone, going from 12 to 13 sets
    // it. It is not cleared here.
    if (Score_Mgr::level > 12) Score_Mgr::win_13_completed = true;
    if (level_value_text_label) level_value_text_label->text = std::to_string(Score_Mgr::level);
    // Saved before the online and achievement calls, so the won level is already stored when they
    // begin.
    saved_progress::save(saved_progress::level, Score_Mgr::level);
    if (rt::events().is_open()) rt::events().emit("level_up", {{"level", Score_Mgr::level}});
    if (_skyboardlogin) _skyboardlogin->compare_and_set_cloudlevel_to_scoremanagerlevel();
    if (_visor_achievements) _visor_achievements->RecordAchievementComplete();
}

namespace {
const rt::Registration<Score_Level_Value> registration("Score_Level_Value", [](auto& t) {
    t.field("level_value_text_label", &Score_Level_Value::level_value_text_label);
    t.field("_visor_achievements", &Score_Level_Value::_visor_achievements);
    t.operation("level_increase", &Score_Level_Value::level_increase);
});
}
