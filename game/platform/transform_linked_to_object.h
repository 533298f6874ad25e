// Every frame, takes the head camera's world position and rotation: an object that goes
// wherever the player's head goes (the home scene's head mount rides on one).
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class Transform_Linked_To_Object : public rt::Behaviour {
public:
    /// Finds the head camera (the object tagged "MainCamera"); without one it never moves.
    void on_create() override;
    void on_frame() override;

private:
    rt::Ref<rt::SceneObject> transform_to_inherit_from;
};
