/*
 * Carries the table from one attempt to the next. Targets set the lit flags and call
 * check_if_game_win, which goes on to level_win once all are set; a lost ball or a time-out comes
 * in through level_loose. Both endings report the attempt, park the ball, change the take and run
 * level_reset before they activate their sequence object. The counters live in Score_Mgr, shared
 * with the targets, the timer and the reset zone, so the order of these steps matters.
 */
#include "game/stage/gameplay_level_1.h"

#include <string>
#include <string_view>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/hit_reaction.h"
#include "game/stage/level_timer.h"
#include "game/stage/skill_shot.h"
#include "runtime/app/event_stream.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

// The table features of the full stage (multiball, fan mission, drop targets, ramps) are not
// part of the game yet: whatever ThisSceneIsLevel_1 says, they are neither looked for on start
// nor reset, so a reset touches only the skill shot, the targets, the strike state and the
// counters.

namespace {

// This helper and the two below accept an empty Ref, so a field left unset costs just its own
// effect.
void show(const rt::Ref<rt::TextLabel>& label, int32_t value) {
    if (label) label->text = std::to_string(value);
}

void set_active(const rt::Ref<rt::SceneObject>& object, bool active) {
    if (object) object->set_active(active);
}

void play(const rt::Ref<rt::AudioSource>& source) {
    if (source) source->play();
}

}  // namespace

void Gameplay_Level_1::on_create() { _ball_ridigbody = ball ? ball->get<rt::RigidBody>() : nullptr; }

void Gameplay_Level_1::on_start() {
    _audiomanager = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    _ballhit = rt::find_on_tagged<Ball_Hit>("ball");
    _hitreactions.clear();
    // Collected once: level_reset reaches the targets found here and skips a Ref that has become
    // empty since.
    for (Hit_Reaction* target : rt::find_all<Hit_Reaction>()) _hitreactions.emplace_back(target);
    _level_timer = rt::find_first<Level_Timer>();
    _skillshot = mission_skillshot ? mission_skillshot->get<SkillShot>() : nullptr;
    if (_skillshot) _skillshot->reset_skillshot();
    level_reset();
}

void Gameplay_Level_1::level_reset() {
    set_active(ball, true);
    pa_l = pa_r = monitor_l = monitor_r = amp_l = amp_r = false;
    musician_l = musician_m = musician_r = false;
    merch_table = merch_sign_l = sound_table = sound_sign_1 = false;
    // Goes back to zero together with the lit flags above and the targets' own hit marks below;
    // clearing one without the others would make the shown count disagree with what is lit.
    Score_Mgr::remaining_collectibles = 0;
    if (score_collectibles_remain) score_collectibles_remain->text = "0";
    // Activated first: a mission that had run out starts its countdown again on enable.
    set_active(mission_skillshot, true);
    if (_skillshot) _skillshot->reset_skillshot();
    if (object_hit_text) object_hit_text->text.clear();
    for (const rt::Ref<Hit_Reaction>& target : _hitreactions)
        if (target) target->reset_hitreaction();
    if (_ballhit) _ballhit->reset_ball_hit();
    // GameOver takes one off for each ball it counts out and reports the loss at zero or less.
    Score_Mgr::balls_in_play = 1;
}

bool Gameplay_Level_1::all_lit() const {
    // A flag whose target is absent from the scene stays false here, and the level then cannot be
    // won.
    return pa_l && pa_r && monitor_l && monitor_r && amp_l && amp_r && musician_l && musician_m && musician_r &&
           merch_table && merch_sign_l && sound_table && sound_sign_1;
}

void Gameplay_Level_1::check_if_game_win() {
    show(score_collectibles_remain, Score_Mgr::remaining_collectibles);
    if (!all_lit()) return;
    // Set before level_win, whose reset clears the lit flags: after that, this mark is what makes
    // level_loose ignore a ball lost during the win sequence.
    win_in_progress = true;
    level_win();
}

// The body is kinematic just for the move. It must be dynamic again afterwards, because launches
// and strikes move the ball with forces.
void Gameplay_Level_1::park_ball() {
    constexpr rt::Vec3 parking{0.0f, -10.0f, 0.0f};
    if (_ball_ridigbody) {
        _ball_ridigbody->set_velocity(no_velocity);
        _ball_ridigbody->set_kinematic(true);
    }
    if (ball) ball->set_world_position(parking);
    if (_ball_ridigbody) _ball_ridigbody->set_kinematic(false);
}

// Reads the count and the take as they stand, so it has to run before either changes: a loss on
// take 2 with 9 targets lit reports 2 and 9, and only then does the take become 3 and the count 0.
void Gameplay_Level_1::report_attempt_end(const char* result) const {
    rt::EventStream& events = rt::events();
    if (!events.is_open()) return;  // building the fields would allocate for nothing
    events.emit("attempt_end", {{"result", result},
                                {"targets_lit", Score_Mgr::remaining_collectibles},
                                {"take", Score_Mgr::take}});
}

void Gameplay_Level_1::level_win() {
    report_attempt_end("won");
    park_ball();
    Score_Mgr::take = 1;
    show(take_text, Score_Mgr::take);
    // Pauses the countdown, which skips its ticks until time_setup clears the mark.
    if (_level_timer) _level_timer->player_won = true;
    level_reset();
    // Comes last, so the table is already reset when the win object becomes active.
    set_active(Win, true);
}

void Gameplay_Level_1::level_loose() {
    if (win_in_progress) return;  // the win sequence is running: this loss does not count
    report_attempt_end(ran_out_of_time ? "lost_time" : "lost_reset_zone");
    if (_leveltimer) _leveltimer->player_lost = true;
    set_active(ball, true);
    park_ball();
    Score_Mgr::take += 1;
    show(take_text, Score_Mgr::take);
    MM_AudioManager* audio = _audiomanager.get();
    // Both messages are set at each counted loss, so the one left from an earlier loss is hidden
    // when the reason differs.
    set_active(ranoutoftime, ran_out_of_time);
    set_active(resetzone, !ran_out_of_time);
    if (audio) play(ran_out_of_time ? audio->voice_outoftime : audio->voice_resetzonehit);
    // Cleared once the report, message and voice have been chosen; left set, it would make the
    // next ball lost in the reset zone count as a time-out.
    ran_out_of_time = false;
    level_reset();
    // Already active while an earlier lose sequence runs: no second sequence starts.
    set_active(Loose, true);
    if (audio) audio->stop_win_1_sound();
}

namespace {
const rt::Registration<Gameplay_Level_1> registration("Gameplay_Level_1", [](auto& t) {
    t.field("score_collectibles_remain", &Gameplay_Level_1::score_collectibles_remain);
    t.field("mission_skillshot", &Gameplay_Level_1::mission_skillshot);
    t.field("Win", &Gameplay_Level_1::Win);
    t.field("Loose", &Gameplay_Level_1::Loose);
    t.field("ball", &Gameplay_Level_1::ball);
    t.field("ui_bonustime", &Gameplay_Level_1::ui_bonustime);
    t.field("object_hit_text", &Gameplay_Level_1::object_hit_text);
    t.field("take_text", &Gameplay_Level_1::take_text);
    t.field("ranoutoftime", &Gameplay_Level_1::ranoutoftime);
    t.field("resetzone", &Gameplay_Level_1::resetzone);
    t.field("_leveltimer", &Gameplay_Level_1::_leveltimer);
    t.field("ThisSceneIsLevel_1", &Gameplay_Level_1::ThisSceneIsLevel_1);
    t.operation("level_reset", &Gameplay_Level_1::level_reset);
    t.operation("check_if_game_win", &Gameplay_Level_1::check_if_game_win);
    t.operation("level_loose", &Gameplay_Level_1::level_loose);
    t.operation("level_win", &Gameplay_Level_1::level_win);
});
}
