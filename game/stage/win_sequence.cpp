/*
 * Plays out a won level as one sequence started by each enable. Before its wait it raises the
 * level, moves the ball, starts music and effects and banks the bonus; after it, it sets up the
 * timer, clears the win flag and loads scene 0. Score_Mgr's static values hold the bonus and the
 * destination, so they do not depend on this scene's objects.
 */
#include "game/stage/win_sequence.h"

#include <string>
#include <string_view>

#include "game/audio/mm_audio_manager.h"
#include "game/audio/vfx_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/level_timer.h"
#include "game/stage/score_level_value.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"

// win_sequence relies on the references and the 9 s wait made here, so they must be ready before
// it starts. Later enables reuse them; a lookup that found nothing is not repeated.
void Win_Sequence::on_enable() {
    if (!first_initialization_completed) {
        _rigidbody = ball ? ball->get<rt::RigidBody>() : nullptr;
        _gameplay_level_1 = rt::find_on_tagged<Gameplay_Level_1>("mgr_gameplay");
        _level_timer = rt::find_first<Level_Timer>();
        _vfxmanager = rt::find_on_tagged<VFX_Manager>("vfxmanager");
        _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
        wfs_delay = rt::Wait{9.0f};
        first_initialization_completed = true;
    }
    start_sequence(win_sequence());
}

rt::Sequence Win_Sequence::win_sequence() {
    // Comes before the caption is written, so that the caption shows the raised level.
    if (_score_level_value) _score_level_value->level_increase();
    if (text_level_value) text_level_value->text = std::to_string(Score_Mgr::level);

    // A kinematic body is not driven by forces, so the ball is placed by hand and then given back
    // to the simulation at its new position.
    if (_rigidbody) _rigidbody->set_kinematic(true);
    if (ball) ball->set_world_position({0.0f, -2.0f, 0.0f});
    if (_rigidbody) _rigidbody->set_kinematic(false);

    if (MM_AudioManager* audio = _audiomanager.get()) {
        // Above any top-up: the whole song plays through the celebration.
        audio->drums_track_time = 10.0f;
        audio->bass_track_time = 10.0f;
        audio->guitar_track_time = 10.0f;
        audio->play_drums_2();
        audio->play_win_1_sound();
        if (audio->voice_youwinlevelup) audio->voice_youwinlevelup->play();
    }
    if (_vfxmanager) _vfxmanager->launch_explosion_1(object());
    // The add is clamped, so a very large total stops at its limit instead of wrapping; 30 s
    // banked becomes 80 s.
    Score_Mgr::free_time = rt::add_clamped(Score_Mgr::free_time, 50);

    co_await wfs_delay;

    if (_level_timer) _level_timer->time_setup();
    if (Gameplay_Level_1* controller = _gameplay_level_1.get()) {
        if (controller->ui_bonustime) controller->ui_bonustime->set_active(true);
        // Cleared after the wait, so this sequence leaves the flag alone during the celebration.
        controller->win_in_progress = false;
    }
    // Must be set before the load, because the loading scene takes its destination from it.
    Score_Mgr::level_to_load = level_to_load_int;
    rt::scenes().load(0, rt::LoadMode::replace);  // the loading scene goes on to level_to_load
}

namespace {
const rt::Registration<Win_Sequence> registration("Win_Sequence", [](auto& t) {
    t.field("ball", &Win_Sequence::ball);
    t.field("_score_level_value", &Win_Sequence::_score_level_value);
    t.field("text_level_value", &Win_Sequence::text_level_value);
    t.next_scene_field("level_to_load_int", &Win_Sequence::level_to_load_int);
    t.loads_scenes({0});
});
}
