// The player's avatars and user name, set up once per run: one instance lives across scenes
// (a later copy removes its own object), starts the headset platform's services, asks for the
// logged-in user, and gives that user to its two avatars before revealing them.
#pragma once

#include <string>

#include "runtime/object/behaviour.h"
#include "runtime/platform/avatar.h"
#include "runtime/platform/platform.h"

class Visor_Avatar_Player1 : public rt::Behaviour {
public:
    /// The single live instance; empty until the first one is created.
    static inline rt::Ref<Visor_Avatar_Player1> instance;

    rt::Ref<rt::Avatar> avatar_1;  // the avatar other scenes show or hide (Visor_LocalAvatar)
    rt::Ref<rt::Avatar> avatar_2;  // given the same user as avatar_1
    std::string avatar_name;       // the user's platform name once known; "error" if the request failed
    bool information_is_loaded = false;  // the user request has answered, either way

    /// Keeps the first instance (its object survives scene loads) and asks for the user; the
    /// avatars stay hidden until the answer. A later copy destroys its own object.
    void on_create() override;

private:
    void GetLoggedInUserCallback(bool ok, const rt::PlatformUser& user);
};
