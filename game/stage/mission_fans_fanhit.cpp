#include "game/stage/mission_fans_fanhit.h"

#include "game/audio/mm_audio_manager.h"
#include "game/audio/vfx_manager.h"
#include "game/core/score_mgr.h"
#include "game/fx/looks.h"
#include "game/stage/free_time.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

void Mission_Fans_FanHit::on_enable() {
    if (!first_init) return;
    _freetime = feedback_text ? feedback_text->get<FreeTime>() : nullptr;
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    _vfxmanager = rt::find_on_tagged<VFX_Manager>("vfxmanager");
    _capsulecollider = object().get<rt::CapsuleCollider>();
    looks::show(unhit, true);
    looks::show(vfx, false);
    first_init = false;
}

void Mission_Fans_FanHit::on_collision(const rt::Collision& collision) {
    const rt::SceneObject& other = collision.object();
    if (!other.compare_tag("ball") && !other.compare_tag("multi_ball")) return;
    // Collisions come in after the step: two balls that met the fan in one step both report.
    if (_capsulecollider && !_capsulecollider->enabled()) return;
    looks::show(unhit, false);
    if (_vfxmanager) _vfxmanager->launch_explosion_1(object());
    if (_audiomanager) _audiomanager->play_bell_1_sound();
    Score_Mgr::free_time = 5;
    Score_Mgr::play_time += 5;
    start_sequence(run_vfx());
    looks::show(feedback_text, true);
    if (_freetime) start_sequence(_freetime->mytimer());
    if (_capsulecollider) _capsulecollider->set_enabled(false);
}

rt::Sequence Mission_Fans_FanHit::run_vfx() {
    looks::show(vfx, true);
    co_await _wfs;
    looks::show(vfx, false);
}

void Mission_Fans_FanHit::mission_fans_reset() {
    // A bonus display still blinking would clear free_time when it ends, and with it the bonus a
    // win banks right after this reset: its blink ends here instead, as it would have ended.
    if (feedback_text && feedback_text->active_self()) {
        stop_all_sequences();
        looks::show(feedback_text, false);
        Score_Mgr::free_time = 0;
    }
    looks::show(unhit, true);
    looks::show(vfx, false);
    if (_capsulecollider) _capsulecollider->set_enabled(true);
}

namespace {
const rt::Registration<Mission_Fans_FanHit> registration("Mission_Fans_FanHit", [](auto& t) {
    t.field("unhit", &Mission_Fans_FanHit::unhit);
    t.field("feedback_text", &Mission_Fans_FanHit::feedback_text);
    t.field("vfx", &Mission_Fans_FanHit::vfx);
    t.operation("mission_fans_reset", &Mission_Fans_FanHit::mission_fans_reset);
});
}  // namespace
