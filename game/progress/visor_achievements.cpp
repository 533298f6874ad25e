#include "game/progress/visor_achievements.h"

#include <cstdint>

#include "game/core/score_mgr.h"
#include "runtime/platform/platform.h"
#include "runtime/scene/type_registry.h"

void Visor_Achievements::on_create() {
    // The avatar behaviour starts the services at the start of the game; until the game has one,
    // the first achievements object does it.
    if (!rt::platform().initialized()) rt::platform().initialize();
}

void Visor_Achievements::RecordAchievementComplete() {
    struct Milestone {
        int32_t level;
        const char* name;
    };
    static constexpr Milestone milestones[] = {
        {1, achievement_level_1_complete},   {2, achievement_level_2_complete},
        {3, achievement_level_3_complete},   {10, achievement_level_10_complete},
        {20, achievement_level_20_complete}, {30, achievement_level_30_complete},
        {100, achievement_level_100_complete},
    };
    // Every reached milestone, every time: one missed once is asked for again at the next win.
    for (const Milestone& m : milestones)
        if (Score_Mgr::level >= m.level) rt::platform().unlock_achievement(m.name);
}

namespace {
const rt::Registration<Visor_Achievements> registration("Visor_Achievements", [](auto& t) {
    t.operation("RecordAchievementComplete", &Visor_Achievements::RecordAchievementComplete);
});
}
