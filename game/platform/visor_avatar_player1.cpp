/*
 * Hides two avatars, asks the platform for the logged-in user, and shows them once the user's ID
 * is in place. The answer reaches GetLoggedInUserCallback, which also publishes the name and the
 * flags.
 */
#include "game/platform/visor_avatar_player1.h"

#include "game/core/score_mgr.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

namespace {
void set_avatar_active(const rt::Ref<rt::Avatar>& avatar, bool active) {
    if (avatar) avatar->object().set_active(active);
}
}  // namespace

void Visor_Avatar_Player1::on_create() {
    if (instance && instance.get() != this) {
        rt::destroy(object());
        return;
    }
    instance = this;
    rt::world().keep_across_loads(object());
    // Hidden before the request is made, so this cannot undo the reveal done by its answer.
    set_avatar_active(avatar_1, false);
    set_avatar_active(avatar_2, false);
    rt::Platform& platform = rt::platform();
    platform.initialize();
    // The answer may outlive this behaviour: it goes through a weak reference.
    platform.get_logged_in_user([self = rt::Ref<Visor_Avatar_Player1>(this)](bool ok, const rt::PlatformUser& user) {
        if (Visor_Avatar_Player1* me = self.get()) me->GetLoggedInUserCallback(ok, user);
    });
    platform.run_pending_callbacks();
}

void Visor_Avatar_Player1::GetLoggedInUserCallback(bool ok, const rt::PlatformUser& user) {
    if (!ok) {
        // Set on failure too, so the flag alone does not mean a user is known. The avatars stay
        // hidden and keep their user_id.
        information_is_loaded = true;
        avatar_name = "error";
        return;
    }
    const std::string id = std::to_string(user.id);
    // The ID is assigned before the avatars are activated below, so neither is shown without its
    // user.
    if (avatar_1) avatar_1->user_id = id;
    if (avatar_2) avatar_2->user_id = id;
    avatar_name = user.name;
    information_is_loaded = true;
    set_avatar_active(avatar_1, true);
    set_avatar_active(avatar_2, true);
    Score_Mgr::is_visor_avatar_initialized = true;
}

namespace {
const rt::Registration<Visor_Avatar_Player1> registration("Visor_Avatar_Player1", [](auto& t) {
    t.field("avatar_1", &Visor_Avatar_Player1::avatar_1);
    t.field("avatar_2", &Visor_Avatar_Player1::avatar_2);
});
}
