// Adds the song scenes 11 to 18 to the running scene, one at a time, hiding each one's
// loading indicator as it arrives.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Songs_Load : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> loading_1, loading_2, loading_3, loading_4, loading_5, loading_6, loading_7, loading_8;

    void on_start() override;

private:
    rt::Sequence load_sequence();
};
