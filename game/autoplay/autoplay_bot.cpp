#include "game/autoplay/autoplay_bot.h"

#include <algorithm>
#include <cmath>

#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/ball_launcher.h"
#include "game/stage/game_over.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/hit_reaction.h"
#include "game/stage/launch_object_projectile.h"
#include "game/stage/skill_shot_target.h"
#include "runtime/object/world.h"
#include "runtime/pointer/pointer.h"
#include "runtime/scene/scene_manager.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"
#include "runtime/vr/scripted_vr.h"
#include "runtime/vr/vr.h"

namespace {

// Build indices of the scene table that the bot moves between, as the home menu does.
constexpr int loading_scene = 0;
constexpr int home_scene = 2;
constexpr int stage_scene = 5;

constexpr float aim_range = 30.0f;   // metres; farther than any wall of a stage
constexpr float lost_ball_floor = -1.0f;  // a ball below this height is parked, not in play

bool home_is_loaded() {
    for (const rt::LoadedScene& s : rt::scenes().loaded())
        if (s.build_index == home_scene) return true;
    return false;
}

}  // namespace

// --- Finding the stage ---

bool Autoplay_Bot::find_stage() {
    if (gameplay_ && ball_ && launcher_) return true;
    rt::SceneObject* manager = rt::find_with_tag("mgr_gameplay");
    rt::SceneObject* ball = rt::find_with_tag("ball");
    Gameplay_Level_1* gameplay = manager ? manager->get<Gameplay_Level_1>() : nullptr;
    Launch_Object_Projectile* launcher = ball ? ball->get<Launch_Object_Projectile>() : nullptr;
    if (!gameplay || !launcher) return false;
    gameplay_ = gameplay;
    ball_ = ball;
    ball_body_ = ball->get<rt::RigidBody>();
    ball_item_ = ball->get<rt::InteractiveItem>();
    launcher_ = launcher;
    ball_hit_ = ball->get<Ball_Hit>();
    skill_shot_ = rt::find_first<SkillShotTarget>();
    // What is worth a strike: the stage targets while unlit, and the bonus-time objects (the
    // skill shot and the launcher ball) while shown. Found once per stage.
    aims_.clear();
    for (Hit_Reaction* target : rt::find_all<Hit_Reaction>()) aims_.push_back({&target->object(), target});
    for (SkillShotTarget* bonus : rt::find_all<SkillShotTarget>()) aims_.push_back({&bonus->object(), nullptr});
    for (BallLauncher* bonus : rt::find_all<BallLauncher>()) aims_.push_back({&bonus->object(), nullptr});
    GameOver* zone = rt::find_first<GameOver>();
    reset_zone_ = zone ? zone->object().get<rt::BoxCollider>() : nullptr;
    // A new stage scene: its first attempt begins.
    phase_ = Phase::playing;
    attempt_take_ = Score_Mgr::take;
    level_seen_ = Score_Mgr::level;
    attempt_started_ = rt::time().game_time();
    return true;
}

void Autoplay_Bot::forget_stage() {
    gameplay_ = nullptr;
    ball_ = nullptr;
    ball_body_ = nullptr;
    ball_item_ = nullptr;
    launcher_ = nullptr;
    reset_zone_ = nullptr;
    ball_hit_ = nullptr;
    skill_shot_ = nullptr;
    aims_.clear();
    phase_ = Phase::away;
}

// --- Watching the attempt ---

void Autoplay_Bot::watch_attempt() {
    // The win sequence raises the level as the controller starts it; the take goes back to 1.
    if (Score_Mgr::level > level_seen_) {
        if (phase_ != Phase::won) {
            ++attempts_won_;
            ++attempts_ended_;
        }
        level_seen_ = Score_Mgr::level;
        phase_ = Phase::won;
        return;
    }
    if (phase_ == Phase::won) return;

    // A loss counts a take.
    if (Score_Mgr::take != attempt_take_) {
        ++attempts_ended_;
        attempt_take_ = Score_Mgr::take;
        phase_ = Phase::between;
        return;
    }

    // The lose sequence relaunches the ball and deactivates its own object.
    if (phase_ == Phase::between) {
        const rt::SceneObject* loose = gameplay_->Loose.get();
        if (!loose || !loose->active_self()) {
            phase_ = Phase::playing;
            attempt_started_ = rt::time().game_time();
        }
    }
}

// --- Striking ---

const rt::SceneObject* Autoplay_Bot::worth_aiming_at(rt::Vec3 from, rt::Vec3 direction) const {
    rt::RaycastHit hit;
    if (!rt::raycast(from, direction, aim_range, hit)) return nullptr;
    // The collider may sit on a child of the target's object.
    for (const rt::SceneObject* what = hit.object.get(); what; what = what->parent()) {
        for (const Aim& aim : aims_) {
            if (aim.object.get() != what) continue;
            const Hit_Reaction* target = aim.target.get();
            return !target || !target->has_been_hit_before ? what : nullptr;
        }
    }
    return nullptr;
}

bool Autoplay_Bot::leads_to_reset_zone(rt::Vec3 from, rt::Vec3 velocity) const {
    const rt::BoxCollider* zone = reset_zone_.get();
    const float speed = rt::length(velocity);
    if (!zone || speed < 0.05f) return false;

    // The zone's box, and the ball's place and course in its space.
    const rt::SceneObject& o = zone->object();
    const rt::Quat back = rt::conjugate(o.world_rotation());
    const rt::Vec3 half = rt::scale(zone->size(), o.world_scale()) * 0.5f;
    const rt::Vec3 p = back * (from - o.transform_point(zone->center()));
    const rt::Vec3 d = back * (velocity * (1.0f / speed));
    const float e[3] = {std::abs(half.x), std::abs(half.y), std::abs(half.z)};
    const float pp[3] = {p.x, p.y, p.z}, dd[3] = {d.x, d.y, d.z};

    // Where the course enters the box (slab test); inside already is too late.
    float enter = 0, leave = 1e9f, outside = 0;
    for (int i = 0; i < 3; ++i) {
        outside += std::max(std::abs(pp[i]) - e[i], 0.0f) * std::max(std::abs(pp[i]) - e[i], 0.0f);
        if (std::abs(dd[i]) < 1e-6f) {
            if (std::abs(pp[i]) > e[i]) return false;
            continue;
        }
        float t0 = (-e[i] - pp[i]) / dd[i], t1 = (e[i] - pp[i]) / dd[i];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    if (outside <= 0) return false;
    // Late enough that an aimed strike on the way in had its chance, early enough that the ball
    // is still in front of the player when the strike lands (two frames after the decision).
    const float reach = 2.5f + speed * 0.3f;
    if (enter <= leave && enter <= reach) {
        rt::RaycastHit wall;
        if (!rt::raycast(from, velocity, enter, wall)) return true;  // nothing solid on the way
    }
    // A ball that glances off a wall on its way in: close to the zone and closing in.
    const float distance = std::sqrt(outside);
    const rt::Vec3 toward{p.x > e[0] ? e[0] - p.x : (p.x < -e[0] ? -e[0] - p.x : 0.0f),
                          p.y > e[1] ? e[1] - p.y : (p.y < -e[1] ? -e[1] - p.y : 0.0f),
                          p.z > e[2] ? e[2] - p.z : (p.z < -e[2] ? -e[2] - p.z : 0.0f)};
    const float closing = rt::dot(back * velocity, toward) / distance;
    return closing > 0.3f && distance < save_distance + closing * 0.2f;
}

bool Autoplay_Bot::wants_strike(rt::Vec3 ball_next, rt::Vec3 velocity) {
    const double now = rt::time().game_time();
    if (random_moments) return now >= next_random_strike_;
    const rt::Vec3 away = ball_next - launcher_->hitting_object;
    if (rt::length(away) < 0.01f) return false;
    const rt::SceneObject* aimed = worth_aiming_at(ball_next, away);
    if (!aimed) return false;
    // A ball already on its way to an unlit target is left to fly.
    if (rt::length(velocity) > 1.0f && worth_aiming_at(ball_next, velocity)) return false;
    // The strike adds to the ball's motion: the course it will take must lead somewhere too.
    if (mind_the_motion) {
        const rt::RigidBody* body = ball_body_.get();
        const float push = launcher_->multforce.x * rt::time().physics_step() / std::max(body->mass(), 0.0001f);
        const rt::Vec3 course = velocity + rt::normalize(away) * push;
        const rt::SceneObject* reached = worth_aiming_at(ball_next, course);
        if (!reached) return false;
        aimed = reached;
    }
    // The first strike of an attempt goes for the skill shot, if it comes in line soon enough.
    const Ball_Hit* hit = ball_hit_.get();
    const bool first_strike = hit && !hit->is_ball_hit;
    if (first_strike && now - attempt_started_ < skill_shot_patience && !aimed->get<SkillShotTarget>()) {
        const SkillShotTarget* skill_shot = skill_shot_.get();
        if (skill_shot && skill_shot->object().active_in_hierarchy()) return false;
    }
    return true;
}

void Autoplay_Bot::drive_controller() {
    rt::ScriptedVr* script = rt::vr().scripted();
    const rt::Hand hand = rt::vr().pointer_hand();
    if (!script || hand == rt::Hand::none) return;

    const rt::Vec3 hand_world = rt::tracking_to_world({hand_position, {}}).position;
    rt::Vec3 aim = hand_world + rt::Vec3{0.0f, 1.0f, 0.0f};  // up, at nothing
    bool press = false;

    rt::SceneObject* ball = ball_.get();
    rt::RigidBody* body = ball_body_.get();
    Gameplay_Level_1* gameplay = gameplay_.get();
    const bool in_play = phase_ == Phase::playing && ball && body && gameplay && ball->active_in_hierarchy() &&
                         !gameplay->win_in_progress && !(gameplay->Loose && gameplay->Loose->active_self()) &&
                         ball->world_position().y > lost_ball_floor;
    if (!in_play) strike_in_ = -1;
    if (in_play) {
        // The input set now is read next frame, after that frame's physics: aim where the ball
        // will be then.
        const rt::Vec3 velocity = body->velocity();
        const rt::Vec3 ball_next = ball->world_position() + velocity * rt::time().frame_time();
        aim = ball_next;
        const double now = rt::time().game_time();
        const bool pointing_at_ball = ball_item_ && rt::pointer().current() == ball_item_.get();
        const double since = now - last_strike_;
        if (strike_in_ >= 0) {
            // A strike decided on frames ago: the finger comes down now, wherever the ball went.
            if (strike_in_-- == 0) press = pointing_at_ball;
        } else if (!trigger_held_ && pointing_at_ball &&
                   // Saving the ball cannot wait for the finger to rest as long.
                   ((since >= save_strike_interval && leads_to_reset_zone(ball_next, velocity)) ||
                    (since >= min_strike_interval && wants_strike(ball_next, velocity)))) {
            strike_in_ = reaction_frames > 0
                             ? static_cast<int32_t>(next_random() * static_cast<float>(reaction_frames + 1)) : 0;
            if (strike_in_-- == 0) press = true;
        }
        if (press) {
            last_strike_ = now;
            ++strikes_;
            if (random_moments)
                next_random_strike_ = now - std::log(1.0f - next_random() * 0.999f) * mean_strike_interval;
        }
    }

    // One frame down, then up again: every press is a fresh down event.
    trigger_held_ = press;
    const rt::VrPose aimed = rt::world_to_tracking({hand_world, rt::look_rotation(aim - hand_world)});
    script->set_pose(hand, rt::vr().raw_pose(aimed));
    script->set_button(hand, rt::Button::trigger, press);
    script->set_axis(hand, rt::Axis::trigger, press ? 1.0f : 0.0f);
}

// --- Between stages ---

void Autoplay_Bot::start_stage_from_home() {
    if (!home_is_loaded()) {
        home_since_ = -1;
        stage_requested_ = false;
        return;
    }
    const double now = rt::time().game_time();
    if (home_since_ < 0) home_since_ = now;
    // The seed sets how long the player looks around the home scene first.
    const double linger = 0.5 + static_cast<double>(static_cast<uint32_t>(seed) % 16u) * 0.1;
    if (stage_requested_ || now - home_since_ < linger) return;
    Score_Mgr::level_to_load = stage_scene;
    rt::scenes().load(loading_scene, rt::LoadMode::replace);
    stage_requested_ = true;
}

float Autoplay_Bot::next_random() {
    if (random_state_ == 0) random_state_ = static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0x9E3779B97F4A7C15ull + 1;
    // xorshift64*
    random_state_ ^= random_state_ >> 12;
    random_state_ ^= random_state_ << 25;
    random_state_ ^= random_state_ >> 27;
    const uint64_t r = random_state_ * 0x2545F4914F6CDD1Dull;
    return static_cast<float>(r >> 40) / static_cast<float>(1u << 24);
}

void Autoplay_Bot::on_frame() {
    if (find_stage()) {
        watch_attempt();
    } else {
        if (phase_ != Phase::away) forget_stage();
        start_stage_from_home();
    }
    drive_controller();
}

Autoplay_Bot& start_autoplay(bool random_moments, int32_t seed) {
    rt::SceneObject& holder = rt::world().create_object("Autoplay");
    rt::world().keep_across_loads(holder);
    Autoplay_Bot& bot = holder.add<Autoplay_Bot>();
    bot.random_moments = random_moments;
    bot.seed = seed;
    return bot;
}

namespace {
const rt::Registration<Autoplay_Bot> registration("Autoplay_Bot", [](auto& t) {
    t.field("random_moments", &Autoplay_Bot::random_moments);
    t.field("mean_strike_interval", &Autoplay_Bot::mean_strike_interval);
    t.field("seed", &Autoplay_Bot::seed);
    t.field("min_strike_interval", &Autoplay_Bot::min_strike_interval);
    t.field("save_strike_interval", &Autoplay_Bot::save_strike_interval);
    t.field("save_distance", &Autoplay_Bot::save_distance);
    t.field("reaction_frames", &Autoplay_Bot::reaction_frames);
    t.field("skill_shot_patience", &Autoplay_Bot::skill_shot_patience);
    t.field("mind_the_motion", &Autoplay_Bot::mind_the_motion);
    t.field("hand_position", &Autoplay_Bot::hand_position);
});
}  // namespace
