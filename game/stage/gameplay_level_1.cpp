#include "game/stage/gameplay_level_1.h"

#include <string>
#include <string_view>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/drop_target.h"
#include "game/stage/game_over.h"
#include "game/stage/hit_reaction.h"
#include "game/stage/level_timer.h"
#include "game/stage/mission_fans.h"
#include "game/stage/mission_fans_droptarget.h"
#include "game/stage/mission_fans_fanhit.h"
#include "game/stage/multiball.h"
#include "game/stage/ramp.h"
#include "game/stage/skill_shot.h"
#include "runtime/app/event_stream.h"
#include "runtime/object/world.h"
#include "runtime/physics/physics.h"
#include "runtime/scene/type_registry.h"

namespace {

template <class T>
void find_every(std::vector<rt::Ref<T>>& out) {
    out.clear();
    for (T* found : rt::find_all<T>()) out.emplace_back(found);
}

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
    if (ThisSceneIsLevel_1) find_table_features();
    find_every(_hitreactions);
    find_every(_resetzones);
    _level_timer = rt::find_first<Level_Timer>();
    _skillshot = mission_skillshot ? mission_skillshot->get<SkillShot>() : nullptr;
    if (_skillshot) _skillshot->reset_skillshot();
    level_reset();
}

void Gameplay_Level_1::find_table_features() {
    _multiball = rt::find_on_tagged<Multiball>("multiball");
    find_every(_mission_fans_fanhit);
    _mission_fans = rt::find_first<Mission_Fans>();
    _mission_fans_dt1 = rt::find_first<Mission_Fans_Droptarget_1>();
    _mission_fans_dt2 = rt::find_first<Mission_Fans_Droptarget_2>();
    find_every(_droptarget_1);
    find_every(_droptarget_2);
    find_every(_ramps);
}

void Gameplay_Level_1::reset_table_features() {
    for (const rt::Ref<Mission_Fans_FanHit>& fan : _mission_fans_fanhit)
        if (fan) fan->mission_fans_reset();
    for (const rt::Ref<Ramp>& ramp : _ramps)
        if (ramp) ramp->setup_ramp();
    for (const rt::Ref<DropTarget_1>& target : _droptarget_1)
        if (target) target->setup_droptarget();
    for (const rt::Ref<DropTarget_2>& target : _droptarget_2)
        if (target) target->setup_droptarget();
    if (_mission_fans) _mission_fans->setup_mission_fans();
    if (_mission_fans_dt1) _mission_fans_dt1->setup_droptarget_1();
    if (_mission_fans_dt2) _mission_fans_dt2->setup_droptarget_2();
    if (_multiball) _multiball->reset_multiball();
}

void Gameplay_Level_1::level_reset() {
    set_active(ball, true);
    pa_l = pa_r = monitor_l = monitor_r = amp_l = amp_r = false;
    musician_l = musician_m = musician_r = false;
    merch_table = merch_sign_l = sound_table = sound_sign_1 = false;
    Score_Mgr::remaining_collectibles = 0;
    show(score_collectibles_remain, 0);
    // Activated first: a mission that had run out starts its countdown again on enable.
    set_active(mission_skillshot, true);
    if (_skillshot) _skillshot->reset_skillshot();
    if (object_hit_text) object_hit_text->text.clear();
    if (ThisSceneIsLevel_1) reset_table_features();
    for (const rt::Ref<Hit_Reaction>& target : _hitreactions)
        if (target) target->reset_hitreaction();
    if (_ballhit) _ballhit->reset_ball_hit();
    Score_Mgr::balls_in_play = 1;
    for (const rt::Ref<GameOver>& zone : _resetzones)
        if (zone) zone->all_balls_back_in_play();
}

void Gameplay_Level_1::ball_back_in_play(const rt::SceneObject& returning) {
    for (const rt::Ref<GameOver>& zone : _resetzones)
        if (zone) zone->ball_back_in_play(returning);
}

bool Gameplay_Level_1::all_lit() const {
    return pa_l && pa_r && monitor_l && monitor_r && amp_l && amp_r && musician_l && musician_m && musician_r &&
           merch_table && merch_sign_l && sound_table && sound_sign_1;
}

void Gameplay_Level_1::check_if_game_win() {
    show(score_collectibles_remain, Score_Mgr::remaining_collectibles);
    if (!all_lit()) return;
    win_in_progress = true;
    level_win();
}

void Gameplay_Level_1::park_ball() {
    constexpr rt::Vec3 parking{0.0f, -10.0f, 0.0f};
    if (_ball_ridigbody) {
        _ball_ridigbody->set_velocity(no_velocity);
        _ball_ridigbody->set_kinematic(true);
    }
    if (ball) ball->set_world_position(parking);
    if (_ball_ridigbody) _ball_ridigbody->set_kinematic(false);
}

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
    if (_level_timer) _level_timer->player_won = true;
    level_reset();
    set_active(Win, true);
}

void Gameplay_Level_1::level_loose() {
    if (win_in_progress) return;  // the win sequence is running: this loss does not count
    report_attempt_end(ran_out_of_time ? "lost_time" : "lost_reset_zone");
    if (_leveltimer) _leveltimer->player_lost = true;
    set_active(ball, true);
    park_ball();
    Score_Mgr::take = rt::add_clamped(Score_Mgr::take, 1);
    show(take_text, Score_Mgr::take);
    MM_AudioManager* audio = _audiomanager.get();
    set_active(ranoutoftime, ran_out_of_time);
    set_active(resetzone, !ran_out_of_time);
    if (audio) play(ran_out_of_time ? audio->voice_outoftime : audio->voice_resetzonehit);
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
