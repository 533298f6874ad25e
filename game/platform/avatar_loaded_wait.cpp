/*
 * Holds objects back with a timed sequence and records in Score_Mgr that the hold is over. The
 * flag is set by time alone; the avatar's state is not read.
 */
#include "game/platform/avatar_loaded_wait.h"

#include "game/core/score_mgr.h"
#include "runtime/scene/type_registry.h"

namespace {
void set_active(const rt::Ref<rt::SceneObject>& o, bool active) {
    if (o) o->set_active(active);
}
}  // namespace

void AvatarLoaded_Wait::on_start() {
    if (Score_Mgr::is_visor_avatar_texture_loaded) return;
    _wfs = rt::Wait{5.0f};
    start_sequence(waitforavatarload());
}

rt::Sequence AvatarLoaded_Wait::waitforavatarload() {
    set_active(_play, false);
    set_active(_play_vfx, false);
    set_active(_tutorial, false);
    set_active(_tutorial_vfx, false);
    co_await _wfs;
    // The effects stay hidden: they show again with the pointer.
    set_active(_play, true);
    set_active(_tutorial, true);
    // Set only after the wait, so a sequence cut short leaves the flag unset and the next start
    // holds the buttons back again.
    Score_Mgr::is_visor_avatar_texture_loaded = true;
}

namespace {
const rt::Registration<AvatarLoaded_Wait> registration("AvatarLoaded_Wait", [](auto& t) {
    t.field("_play", &AvatarLoaded_Wait::_play);
    t.field("_tutorial", &AvatarLoaded_Wait::_tutorial);
    t.field("_play_vfx", &AvatarLoaded_Wait::_play_vfx);
    t.field("_tutorial_vfx", &AvatarLoaded_Wait::_tutorial_vfx);
});
}
