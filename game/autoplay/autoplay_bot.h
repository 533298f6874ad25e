// The autoplay bot: plays the pinball stage through the scripted VR backend, attempt after
// attempt. How each attempt ends is the game's to tell (the level controller writes attempt_end
// and the level display level_up to the event stream), so a bot's run reads like a person's.
// It lives on an object kept across scene loads. In the home scene it starts the stage as the
// home menu's play button does. With several balls in play it points at the one most at risk of
// reaching the reset zone, else the one whose strike is worth most (a lit lock, a table feature,
// an unlit target), and strikes it as the player would. Like rt::PointerBot it only drives the
// scripted backend, so in a replay (or on a headset) it only watches.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/audio/audio_source.h"
#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/interactive_item.h"

class Ball_Hit;
class Gameplay_Level_1;
class Launch_Object_Projectile;
class Multiball;
class Multiball_Hit;
class SkillShotTarget;

class Autoplay_Bot : public rt::Behaviour {
public:
    /// Strikes at random moments (about every `mean_strike_interval` seconds) instead of aiming;
    /// it still strikes a ball that is about to leave play. For comparison with the aimed bot.
    bool random_moments = false;
    float mean_strike_interval = 1.5f;
    /// Varies a run: the random moments, and how long the bot lingers in the home scene before
    /// it starts the stage (so whole runs start at different offsets).
    int32_t seed = 1;
    /// The shortest time between two aimed (or random) strikes; a player's finger is not faster.
    float min_strike_interval = 0.2f;
    /// The same for a strike that saves a ball about to leave play.
    float save_strike_interval = 0.12f;
    /// A ball this close to the reset zone (metres) and closing in is about to leave play.
    float save_distance = 1.9f;
    /// Also checks the course the ball takes once the strike adds to its motion.
    bool mind_the_motion = true;
    /// How long the first strike of an attempt waits for the skill shot to come in line.
    float skill_shot_patience = 4.0f;
    /// The finger comes down up to this many frames after the bot decides to strike (a random
    /// number from the seed each time), as a player's reaction varies.
    int32_t reaction_frames = 2;
    /// Where the bot holds the pointing controller, and the other one at its side, in tracking
    /// space, as a right-handed player does; a left-handed bot holds them mirrored.
    rt::Vec3 hand_position{0.25f, 1.3f, 0.3f};
    rt::Vec3 rest_hand_position{-0.22f, 1.05f, 0.2f};
    /// Nods to the beat now and then, so long runs exercise the headbang counter: on each beat
    /// of the last bar of every `nod_every_bars` (four beats a bar at `beats_per_minute`, timed
    /// by the stage's drum stem while it plays, else by game time) the head dips `nod_degrees`
    /// and comes back within `nod_seconds`.
    bool nods = true;
    float beats_per_minute = 120;  // the band's song on the stage
    int32_t nod_every_bars = 4;
    float nod_degrees = 35;
    float nod_seconds = 0.3f;
    /// With this many seconds or fewer left, the table's features (drop targets, locks, letters)
    /// are no longer worth a strike: the bot goes for the stage targets and the time the fans give.
    int32_t features_until_seconds = 10;

    // What it has seen, for tests.
    int32_t attempts_ended() const { return attempts_ended_; }
    int32_t attempts_won() const { return attempts_won_; }
    int32_t strikes() const { return strikes_; }

    void on_frame() override;

private:
    enum class Phase : uint8_t { away, playing, between, won };

    // A ball the player can strike: the main ball first, then every extra ball of the stage.
    struct Ball {
        rt::Ref<rt::SceneObject> object;
        rt::Ref<rt::RigidBody> body;
        rt::Ref<rt::InteractiveItem> item;
        rt::Ref<Multiball_Hit> extra;  // empty for the main ball, whose strike is the launcher's
    };
    // What is worth a strike, and when.
    enum class AimKind : uint8_t { target, bonus, drop_target, fan, lock, letter };
    struct Aim {
        rt::Ref<rt::SceneObject> object;
        AimKind kind;
        rt::Ref<rt::Behaviour> what;  // the behaviour whose state says whether it is still worth it
    };

    bool find_stage();
    void forget_stage();
    void watch_attempt();
    void drive_controller();
    void drive_head();
    double beat_clock() const;
    /// How much a strike of `ball` is worth now (0: not worth one): what the ball, sent away from
    /// the head, would hit first.
    int wants_strike(const Ball& ball, rt::Vec3 ball_next, rt::Vec3 velocity);
    /// What a ball sent from `from` along `direction` would hit first, if it is still worth
    /// hitting (an unlit target, a table feature not yet made, a bonus); null otherwise.
    const Aim* worth_aiming_at(rt::Vec3 from, rt::Vec3 direction) const;
    bool still_worth(const Aim& aim) const;
    int value_of(const Aim& aim) const;
    /// Shown, moving freely and not yet behind the player.
    bool in_play(const Ball& ball) const;
    /// How soon (metres along its course) the ball enters the reset zone with nothing to save it
    /// on the way; negative when it does not (or is in it already).
    float reset_zone_ahead(rt::Vec3 from, rt::Vec3 velocity) const;
    bool inside_reset_zone(rt::Vec3 at) const;
    void start_stage_from_home();
    float next_random();  // 0 to 1

    // The stage of the loaded scene, found again after every load.
    rt::Ref<Gameplay_Level_1> gameplay_;
    rt::Ref<Launch_Object_Projectile> launcher_;
    rt::Ref<rt::BoxCollider> reset_zone_;  // the first GameOver's trigger box
    rt::Ref<Ball_Hit> ball_hit_;
    rt::Ref<SkillShotTarget> skill_shot_;
    rt::Ref<Multiball> multiball_;  // empty on the small table
    rt::Ref<rt::AudioSource> drums_;  // the stage's drum stem, the beat the bot nods to
    std::vector<Ball> balls_;  // filled when a stage is found, not in a steady frame
    std::vector<Aim> aims_;
    size_t pointed_ball_ = 0;  // the ball the controller points at

    Phase phase_ = Phase::away;
    int32_t attempt_take_ = 1;
    int32_t level_seen_ = 0;
    int32_t attempts_ended_ = 0;
    int32_t attempts_won_ = 0;
    int32_t strikes_ = 0;

    bool trigger_held_ = false;
    int32_t strike_in_ = -1;  // frames until a decided strike, -1 for none
    double last_strike_ = -1e9;
    double attempt_started_ = 0;
    double next_random_strike_ = 0;
    double home_since_ = -1;      // game time the home scene was first seen, -1 while not there
    bool stage_requested_ = false;
    uint64_t random_state_ = 0;
};

/// Puts an Autoplay_Bot on a new object kept across loads; the program calls it for --autoplay.
Autoplay_Bot& start_autoplay(bool random_moments, int32_t seed);
