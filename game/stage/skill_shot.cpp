#include "game/stage/skill_shot.h"

#include <charconv>

#include "game/audio/mm_audio_manager.h"
#include "game/audio/vfx_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/free_time.h"
#include "runtime/object/world.h"
#include "runtime/scene/type_registry.h"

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
        if (text) {
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits, _skillshot_countdown_int).ptr;
            text->text.assign(digits, end);
        }
        co_await _wfs_one_second;
        --_skillshot_countdown_int;
        // Deactivating ends this sequence at its next wait, so the label still shows "-1" once.
        if (_skillshot_countdown_int < 0 && !didwin) object().set_active(false);
    }
}

void SkillShot::target_hit() {
    didwin = true;
    Score_Mgr::play_time = rt::add_clamped(Score_Mgr::play_time, 10);
    Score_Mgr::free_time = 10;
    if (freetime) freetime->set_active(true);
    if (_freetime) start_sequence(_freetime->mytimer());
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
