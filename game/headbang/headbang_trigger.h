// The headbang trigger: a trigger volume on a rig that follows the player's head. The rig (this
// object's parent) takes the position of the node that carries the head mount every frame but
// keeps the turn the scene gave it, so a nod swings the head mount (the collider tagged
// "collide_headmount") into the volume, and only a nod does: the offset of the volume within
// the rig, set in the scene, decides how deep a nod must be.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

class HeadBang;

class Headbang_Trigger : public rt::Behaviour {
public:
    rt::Ref<HeadBang> _headbang;  // the counter told of every entry; none: entries are ignored

    /// Finds the head mount and keeps its parent as the node to follow; without a head mount
    /// the rig stays where the scene put it.
    void on_start() override;
    /// Moves the rig to the followed node's world position; its rotation is left alone.
    void on_frame() override;
    /// The head mount entering counts one headbang; every other collider is ignored.
    void on_trigger_enter(rt::Collider& other) override;

private:
    rt::Ref<rt::SceneObject> _object_to_follow;
};
