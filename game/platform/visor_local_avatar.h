// Per scene: shows or hides the player's first avatar, once the user is known.
#pragma once

#include "runtime/object/behaviour.h"

class Visor_LocalAvatar : public rt::Behaviour {
public:
    bool is_avatar_visible = false;  // the first avatar is shown in this scene

    /// Sets the first avatar's object active to is_avatar_visible when the user is known, the
    /// platform is initialised and the avatars' owner exists; otherwise leaves it alone.
    void on_start() override;
};
