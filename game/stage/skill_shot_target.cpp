/*
 * Turns physics contacts into skill-shot hits: a collision with an object tagged ball calls
 * target_hit on the linked SkillShot. Without that link the hit is dropped.
 */
#include "game/stage/skill_shot_target.h"

#include "game/stage/skill_shot.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"

void SkillShotTarget::on_collision(const rt::Collision& collision) {
    // Multiball balls ("multi_ball") do not count.
    if (!collision.object().compare_tag("ball")) return;
    if (skillshot_class) skillshot_class->target_hit();
}

namespace {
const rt::Registration<SkillShotTarget> registration(
    "SkillShotTarget", [](auto& t) { t.field("skillshot_class", &SkillShotTarget::skillshot_class); });
}
