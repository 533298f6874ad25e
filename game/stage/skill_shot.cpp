#include "game/stage/skill_shot.h"

#include <algorithm>
#include <charconv>

#include "game/audio/mm_audio_manager.h"
#include "game/audio/vfx_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/free_time.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"
#include "runtime/sequence/sequence_scheduler.h"

void SkillShot::on_create() {
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    _vfxmanager = rt::find_on_tagged<VFX_Manager>("vfxmanager");
    if (freetime) _freetime = freetime->get<FreeTime>();
    if (skill_time_vfx) skill_time_vfx->set_active(false);
    if (target) target->set_active(true);
}

void SkillShot::on_enable() {
    _skillshot_countdown_int = skillshot_time_original_value;
    start_sequence(countdown());
}

rt::Sequence SkillShot::countdown() {
    for (;;) {
        // The count runs on below 0 once the shot is won, but a player is shown no negative
        // seconds: the box is then empty until the next attempt.
        if (text && _skillshot_countdown_int < 0) {
            text->text.clear();
        } else if (text) {
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits, _skillshot_countdown_int).ptr;
            text->text.assign(digits, end);
        }
        co_await _wfs_one_second;
        --_skillshot_countdown_int;
        // Deactivating ends this sequence at its next wait (the label is emptied once more first).
        if (_skillshot_countdown_int < 0 && !didwin) object().set_active(false);
    }
}

void SkillShot::target_hit() {
    didwin = true;
    Score_Mgr::play_time += bonus_seconds;
    Score_Mgr::free_time = bonus_seconds;
    if (freetime) freetime->set_active(true);
    if (_freetime) _bonus_blink = start_sequence(_freetime->mytimer());
    if (_audiomanager) {
        _audiomanager->play_bell_1_sound();
        _audiomanager->play_drums_1();
        _audiomanager->sound_all_on();
        if (_audiomanager->voice_skillshothit) _audiomanager->voice_skillshothit->play();
    }
    if (_vfxmanager && target) _vfxmanager->launch_explosion_1(*target);
    start_sequence(skill_vfx_run());
    if (target) target->set_active(false);
}

rt::Sequence SkillShot::skill_vfx_run() {
    if (skill_time_vfx) skill_time_vfx->set_active(true);
    co_await _wfs;
    if (skill_time_vfx) skill_time_vfx->set_active(false);
}

void SkillShot::reset_skillshot() {
    // A blink still running belongs to the attempt that just ended, and its end would clear
    // free_time with whatever was banked since (the 50 s of a level won meanwhile). The shot's
    // own seconds went into play_time at the hit; only they leave with the blink.
    if (rt::sequences().is_alive(_bonus_blink)) {
        stop_sequence(_bonus_blink);
        Score_Mgr::free_time = std::max(0, Score_Mgr::free_time - bonus_seconds);
    }
    if (target) target->set_active(true);
    didwin = false;
    _skillshot_countdown_int = skillshot_time_original_value;
    if (freetime) freetime->set_active(false);
    if (skill_time_vfx) skill_time_vfx->set_active(false);
}

namespace {
const rt::Registration<SkillShot> registration("SkillShot", [](auto& t) {
    t.field("text", &SkillShot::text);
    t.field("target", &SkillShot::target);
    t.field("freetime", &SkillShot::freetime);
    t.field("skill_time_vfx", &SkillShot::skill_time_vfx);
    t.operation("target_hit", &SkillShot::target_hit);
    t.operation("reset_skillshot", &SkillShot::reset_skillshot);
});
}
