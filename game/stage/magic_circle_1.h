// Moves its object a fixed step every frame until the main ball touches it; then it vanishes.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"

class MagicCircle_1 : public rt::Behaviour {
public:
    rt::Vec3 translation;  // moved every frame, in the object's own axes

    void on_frame() override;
    void on_collision(const rt::Collision& collision) override;

private:
    bool is_stopped = false;
};
