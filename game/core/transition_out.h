// Shows the transition cover, then replaces everything with the tutorial scene.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Transition_Out : public rt::Behaviour {
public:
    rt::Ref<rt::SceneObject> canvas;  // the transition cover

    /// Bound to a control or an animation event in the scene.
    void start_transition_sequence();

private:
    rt::Sequence transition_sequence();
};
