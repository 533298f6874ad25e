// The level controller, on the object tagged "mgr_gameplay": keeps the thirteen lit flags of the
// stage targets, wins the level when all are set, performs a lost attempt and resets the table
// for the next one.
#pragma once

#include <vector>

#include "runtime/base/math.h"
#include "runtime/components/text_label.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

namespace rt {
class RigidBody;
}
class Level_Timer;
class SkillShot;
class Hit_Reaction;
class Ball_Hit;
class MM_AudioManager;

class Gameplay_Level_1 : public rt::Behaviour {
public:
    // Lit flags of the thirteen targets; only the targets set them, only level_reset clears them.
    bool pa_l = false, pa_r = false;
    bool monitor_l = false, monitor_r = false;
    bool amp_l = false, amp_r = false;
    bool musician_l = false, musician_m = false, musician_r = false;  // bass, drums, guitar
    bool merch_table = false, merch_sign_l = false;
    bool sound_table = false, sound_sign_1 = false;

    rt::Ref<rt::TextLabel> score_collectibles_remain;  // shows remaining_collectibles
    rt::Ref<rt::SceneObject> mission_skillshot;        // carries the SkillShot
    rt::Ref<rt::SceneObject> Win;                      // activated on a win: the win sequence
    rt::Ref<rt::SceneObject> Loose;                    // activated on a loss: the lose sequence
    rt::Ref<rt::SceneObject> ball;                     // the main pinball
    rt::Ref<rt::SceneObject> ui_bonustime;             // bonus-time display, shown by the win sequence
    rt::Ref<rt::TextLabel> object_hit_text;            // name of the target just lit
    rt::Ref<rt::TextLabel> take_text;                  // shows take
    /// Set from the thirteenth lit flag until the win sequence clears it; a loss meanwhile is ignored.
    bool win_in_progress = false;
    /// Set by the level timer just before it reports a loss; picks the time-out message.
    bool ran_out_of_time = false;
    rt::Ref<rt::SceneObject> ranoutoftime;  // message after a time-out
    rt::Ref<rt::SceneObject> resetzone;     // message after a ball in the reset zone
    rt::Ref<Level_Timer> _leveltimer;       // marked lost by a loss
    /// The scene has the full table (multiball, fans, drop targets, ramps).
    bool ThisSceneIsLevel_1 = true;

    void on_create() override;
    void on_start() override;

    /// Makes the table ready for a new attempt: ball shown, flags and count cleared, skill shot
    /// and targets reset, ball not yet struck, one ball in play.
    void level_reset();
    /// Called by every target after each hit: refreshes the count and wins when all thirteen are lit.
    void check_if_game_win();
    /// Ends the attempt as lost (reset zone or time-out); ignored while a win is in progress.
    /// Like a win, it tells the event stream how the attempt ended:
    ///     {"event":"attempt_end","result":"lost_time","targets_lit":9,"take":2}
    /// (result "won", "lost_time" or "lost_reset_zone"; the take is that of the ended attempt).
    void level_loose();
    /// Only through check_if_game_win.
    void level_win();

private:
    bool all_lit() const;
    void report_attempt_end(const char* result) const;
    void park_ball();

    rt::Ref<SkillShot> _skillshot;
    rt::Ref<Level_Timer> _level_timer;  // the first timer in the loaded scenes; marked won by a win
    std::vector<rt::Ref<Hit_Reaction>> _hitreactions;
    rt::Ref<Ball_Hit> _ballhit;
    rt::Ref<MM_AudioManager> _audiomanager;
    rt::Ref<rt::RigidBody> _ball_ridigbody;
    static constexpr rt::Vec3 no_velocity{0.0f, 0.0f, 0.0f};
};
