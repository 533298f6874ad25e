// The autoplay bot: plays the pinball stage through the scripted VR backend, attempt after
// attempt. How each attempt ends is the game's to tell (the level controller writes attempt_end
// and the level display level_up to the event stream), so a bot's run reads like a person's.
// It lives on an object kept across scene loads. In the home scene it starts the stage as the
// home menu's play button does. Like rt::PointerBot it only drives the scripted backend, so in a
// replay (or on a headset) it only watches.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/handle.h"
#include "runtime/base/math.h"
#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"
#include "runtime/physics/physics.h"
#include "runtime/pointer/interactive_item.h"

class Ball_Hit;
class Gameplay_Level_1;
class Hit_Reaction;
class Launch_Object_Projectile;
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
    /// Where the bot holds the controller, in tracking space.
    rt::Vec3 hand_position{0.25f, 1.3f, 0.3f};

    // What it has seen, for tests.
    int32_t attempts_ended() const { return attempts_ended_; }
    int32_t attempts_won() const { return attempts_won_; }
    int32_t strikes() const { return strikes_; }

    void on_frame() override;

private:
    enum class Phase : uint8_t { away, playing, between, won };

    bool find_stage();
    void forget_stage();
    void watch_attempt();
    void drive_controller();
    bool wants_strike(rt::Vec3 ball_next, rt::Vec3 velocity);
    /// What a ball sent from `from` along `direction` would hit first, if it is an unlit target
    /// or a bonus (skill shot, launcher ball); null otherwise.
    const rt::SceneObject* worth_aiming_at(rt::Vec3 from, rt::Vec3 direction) const;
    bool leads_to_reset_zone(rt::Vec3 from, rt::Vec3 velocity) const;
    void start_stage_from_home();
    float next_random();  // 0 to 1

    // The stage of the loaded scene, found again after every load.
    rt::Ref<Gameplay_Level_1> gameplay_;
    rt::Ref<rt::SceneObject> ball_;
    rt::Ref<rt::RigidBody> ball_body_;
    rt::Ref<rt::InteractiveItem> ball_item_;
    rt::Ref<Launch_Object_Projectile> launcher_;
    rt::Ref<rt::BoxCollider> reset_zone_;  // the first GameOver's trigger box
    rt::Ref<Ball_Hit> ball_hit_;
    rt::Ref<SkillShotTarget> skill_shot_;
    struct Aim {
        rt::Ref<rt::SceneObject> object;
        rt::Ref<Hit_Reaction> target;  // empty for a bonus object, worth a strike while shown
    };
    std::vector<Aim> aims_;  // filled when a stage is found, not in a steady frame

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
