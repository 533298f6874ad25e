// The skill-shot target: only the main ball counts.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/physics/physics.h"

class SkillShot;

class SkillShotTarget : public rt::Behaviour {
public:
    rt::Ref<SkillShot> skillshot_class;

    void on_collision(const rt::Collision& collision) override;
};
