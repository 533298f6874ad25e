#include "game/autoplay/autoplay_bot.h"

#include <algorithm>
#include <cmath>

#include "game/audio/mm_audio_manager.h"
#include "game/core/score_mgr.h"
#include "game/stage/ball_hit.h"
#include "game/stage/ball_launcher.h"
#include "game/stage/drop_target_looks.h"
#include "game/stage/game_over.h"
#include "game/stage/gameplay_level_1.h"
#include "game/stage/hit_reaction.h"
#include "game/stage/launch_object_projectile.h"
#include "game/stage/mission_fans_fanhit.h"
#include "game/stage/multiball.h"
#include "game/stage/multiball_hit.h"
#include "game/stage/multiball_locks.h"
#include "game/stage/multiball_metal_target.h"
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
    if (gameplay_ && !balls_.empty() && balls_[0].object && launcher_) return true;
    rt::SceneObject* manager = rt::find_with_tag("mgr_gameplay");
    rt::SceneObject* ball = rt::find_with_tag("ball");
    Gameplay_Level_1* gameplay = manager ? manager->get<Gameplay_Level_1>() : nullptr;
    Launch_Object_Projectile* launcher = ball ? ball->get<Launch_Object_Projectile>() : nullptr;
    if (!gameplay || !launcher) return false;
    gameplay_ = gameplay;
    launcher_ = launcher;
    ball_hit_ = ball->get<Ball_Hit>();
    skill_shot_ = rt::find_first<SkillShotTarget>();
    multiball_ = rt::find_on_tagged<Multiball>("multiball");
    const MM_AudioManager* audio = rt::find_on_tagged<MM_AudioManager>("audiomanager");
    drums_ = audio ? audio->song_drums : nullptr;
    // The balls: the main one, then the extra ones, waiting hidden or not.
    balls_.clear();
    balls_.push_back({ball, ball->get<rt::RigidBody>(), ball->get<rt::InteractiveItem>(), nullptr});
    rt::world().for_each_object([&](rt::SceneObject& o) {
        if (Multiball_Hit* extra = o.get<Multiball_Hit>())
            balls_.push_back({&o, o.get<rt::RigidBody>(), o.get<rt::InteractiveItem>(), extra});
    });
    pointed_ball_ = 0;
    // What is worth a strike: the stage targets while unlit, the bonus-time objects (the skill
    // shot and the launcher ball) while shown, and on the full table its features until made.
    // Found once per stage.
    aims_.clear();
    auto aim = [&](rt::SceneObject& o, AimKind kind, rt::Behaviour* what) { aims_.push_back({&o, kind, what}); };
    for (Hit_Reaction* t : rt::find_all<Hit_Reaction>()) aim(t->object(), AimKind::target, t);
    for (SkillShotTarget* b : rt::find_all<SkillShotTarget>()) aim(b->object(), AimKind::bonus, b);
    for (BallLauncher* b : rt::find_all<BallLauncher>()) aim(b->object(), AimKind::bonus, b);
    for (DropTargetLooks* t : rt::find_all<DropTargetLooks>()) aim(t->object(), AimKind::drop_target, t);
    for (Mission_Fans_FanHit* f : rt::find_all<Mission_Fans_FanHit>()) aim(f->object(), AimKind::fan, f);
    for (MultiBall_Metal_Target* l : rt::find_all<MultiBall_Metal_Target>())
        if (l->multiball_m || l->multiball_e || l->multiball_t || l->multiball_a || l->multiball_l)
            aim(l->object(), AimKind::letter, l);
    // A lock is aimed at through its housing, whose solid parts stand behind the trigger.
    for (Multiball_Lock_1* l : rt::find_all<Multiball_Lock_1>())
        if (l->object().parent()) aim(*l->object().parent(), AimKind::lock, l);
    for (Multiball_Lock_2* l : rt::find_all<Multiball_Lock_2>())
        if (l->object().parent()) aim(*l->object().parent(), AimKind::lock, l);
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
    launcher_ = nullptr;
    reset_zone_ = nullptr;
    ball_hit_ = nullptr;
    skill_shot_ = nullptr;
    multiball_ = nullptr;
    drums_ = nullptr;
    balls_.clear();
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

bool Autoplay_Bot::still_worth(const Aim& aim) const {
    const rt::Behaviour* what = aim.what.get();
    if (!what) return false;
    const bool features_in_time = Score_Mgr::play_time > features_until_seconds;
    switch (aim.kind) {
    case AimKind::target: return !static_cast<const Hit_Reaction*>(what)->has_been_hit_before;
    case AimKind::bonus: return true;  // shown, since the ray found it
    case AimKind::drop_target: return features_in_time && !static_cast<const DropTargetLooks*>(what)->shows_lit();
    case AimKind::fan: return static_cast<const Mission_Fans_FanHit*>(what)->ready();
    case AimKind::letter: {
        const auto* letter = static_cast<const MultiBall_Metal_Target*>(what);
        return features_in_time && (!letter->lit || !letter->lit->active_self());
    }
    case AimKind::lock: return features_in_time;  // its housing is shown, since the ray found it
    }
    return false;
}

int Autoplay_Bot::value_of(const Aim& aim) const {
    switch (aim.kind) {
    case AimKind::lock:
        // Most of all while multiball is lit, as its arrows say; before, a lock still counts.
        return multiball_ && multiball_->lit_multiball && multiball_->lit_multiball->active_self() ? 4 : 1;
    case AimKind::drop_target:
    case AimKind::fan: return 3;
    case AimKind::target:
    case AimKind::bonus: return 2;
    case AimKind::letter: return 1;
    }
    return 0;
}

const Autoplay_Bot::Aim* Autoplay_Bot::worth_aiming_at(rt::Vec3 from, rt::Vec3 direction) const {
    rt::RaycastHit hit;
    if (!rt::raycast(from, direction, aim_range, hit)) return nullptr;
    // The collider may sit on a child of the aim's object.
    for (const rt::SceneObject* what = hit.object.get(); what; what = what->parent()) {
        for (const Aim& aim : aims_) {
            if (aim.object.get() != what) continue;
            return still_worth(aim) ? &aim : nullptr;
        }
    }
    return nullptr;
}

float Autoplay_Bot::reset_zone_ahead(rt::Vec3 from, rt::Vec3 velocity) const {
    const rt::BoxCollider* zone = reset_zone_.get();
    const float speed = rt::length(velocity);
    if (!zone || speed < 0.05f) return -1;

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
            if (std::abs(pp[i]) > e[i]) return -1;
            continue;
        }
        float t0 = (-e[i] - pp[i]) / dd[i], t1 = (e[i] - pp[i]) / dd[i];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    if (outside <= 0) return -1;
    // Late enough that an aimed strike on the way in had its chance, early enough that the ball
    // is still in front of the player when the strike lands (two frames after the decision).
    const float reach = 2.5f + speed * 0.3f;
    if (enter <= leave && enter <= reach) {
        rt::RaycastHit wall;
        if (!rt::raycast(from, velocity, enter, wall)) return enter;  // nothing solid on the way
    }
    // A ball that glances off a wall on its way in: close to the zone and closing in.
    const float distance = std::sqrt(outside);
    const rt::Vec3 toward{p.x > e[0] ? e[0] - p.x : (p.x < -e[0] ? -e[0] - p.x : 0.0f),
                          p.y > e[1] ? e[1] - p.y : (p.y < -e[1] ? -e[1] - p.y : 0.0f),
                          p.z > e[2] ? e[2] - p.z : (p.z < -e[2] ? -e[2] - p.z : 0.0f)};
    const float closing = rt::dot(back * velocity, toward) / distance;
    return closing > 0.3f && distance < save_distance + closing * 0.2f ? distance : -1;
}

int Autoplay_Bot::wants_strike(const Ball& ball, rt::Vec3 ball_next, rt::Vec3 velocity) {
    const double now = rt::time().game_time();
    const bool main = !ball.extra;
    if (random_moments) return main && now >= next_random_strike_ ? 1 : 0;
    const rt::Vec3 head = main ? launcher_->hitting_object : ball.extra->hitting_object;
    const rt::Vec3 away = ball_next - head;
    if (rt::length(away) < 0.01f) return 0;
    const Aim* aimed = worth_aiming_at(ball_next, away);
    if (!aimed) return 0;
    // A ball already on its way to something worth it is left to fly.
    if (rt::length(velocity) > 1.0f && worth_aiming_at(ball_next, velocity)) return 0;
    // The strike adds to the ball's motion: the course it will take must lead somewhere too.
    if (mind_the_motion) {
        const rt::RigidBody* body = ball.body.get();
        const float force = main ? launcher_->multforce.x : ball.extra->multforce.x;
        const float push = force * rt::time().physics_step() / std::max(body->mass(), 0.0001f);
        const rt::Vec3 course = velocity + rt::normalize(away) * push;
        const Aim* reached = worth_aiming_at(ball_next, course);
        if (!reached) return 0;
        aimed = reached;
    }
    // The first strike of an attempt goes for the skill shot, if it comes in line soon enough.
    const Ball_Hit* hit = ball_hit_.get();
    const bool first_strike = main && hit && !hit->is_ball_hit;
    if (first_strike && now - attempt_started_ < skill_shot_patience && !aimed->object->get<SkillShotTarget>()) {
        const SkillShotTarget* skill_shot = skill_shot_.get();
        if (skill_shot && skill_shot->object().active_in_hierarchy()) return 0;
    }
    return value_of(*aimed);
}

bool Autoplay_Bot::inside_reset_zone(rt::Vec3 at) const {
    const rt::BoxCollider* zone = reset_zone_.get();
    if (!zone) return false;
    const rt::SceneObject& o = zone->object();
    const rt::Vec3 half = rt::scale(zone->size(), o.world_scale()) * 0.5f;
    const rt::Vec3 p = rt::conjugate(o.world_rotation()) * (at - o.transform_point(zone->center()));
    return std::abs(p.x) <= std::abs(half.x) && std::abs(p.y) <= std::abs(half.y) && std::abs(p.z) <= std::abs(half.z);
}

bool Autoplay_Bot::in_play(const Ball& ball) const {
    const rt::SceneObject* o = ball.object.get();
    const rt::RigidBody* body = ball.body.get();
    if (!o || !body || !o->active_in_hierarchy() || body->is_kinematic()) return false;
    const rt::Vec3 at = o->world_position();
    return at.y > lost_ball_floor && !inside_reset_zone(at);
}

void Autoplay_Bot::drive_controller() {
    rt::ScriptedVr* script = rt::vr().scripted();
    const rt::Hand hand = rt::vr().pointer_hand();
    if (!script || hand == rt::Hand::none) return;

    // A left-handed player holds everything mirrored.
    const float side = hand == rt::Hand::left ? -1.0f : 1.0f;
    const rt::Vec3 hand_world =
        rt::tracking_to_world({{hand_position.x * side, hand_position.y, hand_position.z}, {}}).position;
    rt::Vec3 aim = hand_world + rt::Vec3{0.0f, 1.0f, 0.0f};  // up, at nothing
    bool press = false;

    Gameplay_Level_1* gameplay = gameplay_.get();
    const bool playing = phase_ == Phase::playing && gameplay && !balls_.empty() && !gameplay->win_in_progress &&
                         !(gameplay->Loose && gameplay->Loose->active_self());
    if (!playing) strike_in_ = -1;
    if (playing) {
        const double now = rt::time().game_time();
        const double since = now - last_strike_;
        const float dt = rt::time().frame_time();
        // The input set now is read next frame, after that frame's physics: aim where the ball
        // will be then.
        auto next_of = [&](const Ball& b) { return b.object->world_position() + b.body->velocity() * dt; };
        if (pointed_ball_ >= balls_.size() || !in_play(balls_[pointed_ball_])) {
            pointed_ball_ = 0;
            strike_in_ = -1;
        }
        if (strike_in_ < 0 && !trigger_held_) {
            // Which ball to point at: the one that reaches the reset zone soonest, else the one
            // whose strike is worth most, else the one nearest the player.
            size_t chosen = balls_.size(), nearest = balls_.size();
            bool saving = false;
            float soonest = 1e9f, nearest_z = 1e9f;
            int best = 0;
            for (size_t i = 0; i < balls_.size(); ++i) {
                const Ball& b = balls_[i];
                if (!in_play(b)) continue;
                const rt::Vec3 next = next_of(b), velocity = b.body->velocity();
                const float z = rt::length(next - launcher_->hitting_object);
                if (z < nearest_z) nearest_z = z, nearest = i;
                const float ahead = reset_zone_ahead(next, velocity);
                if (ahead >= 0 && ahead < soonest) soonest = ahead, chosen = i, saving = true;
            }
            if (!saving && since >= min_strike_interval) {
                for (size_t i = 0; i < balls_.size(); ++i) {
                    const Ball& b = balls_[i];
                    if (!in_play(b)) continue;
                    const int worth = wants_strike(b, next_of(b), b.body->velocity());
                    if (worth > best) best = worth, chosen = i;
                }
            }
            const size_t target = chosen < balls_.size() ? chosen : nearest < balls_.size() ? nearest : 0;
            const bool pointing = balls_[target].item && rt::pointer().current() == balls_[target].item.get();
            if (target == pointed_ball_ && pointing &&
                ((saving && since >= save_strike_interval) || (!saving && best > 0))) {
                strike_in_ = reaction_frames > 0
                                 ? static_cast<int32_t>(next_random() * static_cast<float>(reaction_frames + 1)) : 0;
                if (strike_in_-- == 0) press = true;
            }
            pointed_ball_ = target;
        } else if (strike_in_ >= 0) {
            // A strike decided on frames ago: the finger comes down now, wherever the ball went.
            const Ball& b = balls_[pointed_ball_];
            if (strike_in_-- == 0) press = b.item && rt::pointer().current() == b.item.get();
        }
        const Ball& pointed = balls_[pointed_ball_];
        if (in_play(pointed)) aim = next_of(pointed);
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
    // The other hand hangs at the player's side.
    const rt::Hand other = hand == rt::Hand::left ? rt::Hand::right : rt::Hand::left;
    const rt::VrPose resting{{rest_hand_position.x * side, rest_hand_position.y, rest_hand_position.z},
                             rt::angle_axis(0.6f, {1, 0, 0})};
    script->set_pose(other, rt::vr().raw_pose(resting));
}

// --- Nodding ---

double Autoplay_Bot::beat_clock() const {
    const rt::AudioSource* drums = drums_.get();
    return drums && drums->is_playing() ? drums->time() : rt::time().game_time();
}

void Autoplay_Bot::drive_head() {
    rt::ScriptedVr* script = rt::vr().scripted();
    if (!script) return;
    float pitch = 0;
    if (nods && beats_per_minute > 0 && nod_every_bars > 0 && nod_seconds > 0) {
        const double beat = 60.0 / beats_per_minute;
        const double t = beat_clock();
        const auto bar = static_cast<int64_t>(std::floor(t / (4 * beat)));
        const double into_beat = std::fmod(t, beat);
        if (bar % nod_every_bars == nod_every_bars - 1 && into_beat < nod_seconds)
            pitch = nod_degrees * std::sin(3.14159265f * static_cast<float>(into_beat / nod_seconds));
    }
    // A nod tips the head forward about its own x axis; the player keeps facing the same way.
    const rt::Quat head = rt::angle_axis(pitch * 3.14159265f / 180.0f, {1, 0, 0});
    const rt::Quat raw = rt::vr().raw_pose({{}, head}).rotation;
    script->next.head.rotation = raw;
    script->next.centre_eye_rotation = raw;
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
    drive_head();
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
    t.field("rest_hand_position", &Autoplay_Bot::rest_hand_position);
    t.field("nods", &Autoplay_Bot::nods);
    t.field("beats_per_minute", &Autoplay_Bot::beats_per_minute);
    t.field("nod_every_bars", &Autoplay_Bot::nod_every_bars);
    t.field("nod_degrees", &Autoplay_Bot::nod_degrees);
    t.field("nod_seconds", &Autoplay_Bot::nod_seconds);
    t.field("features_until_seconds", &Autoplay_Bot::features_until_seconds);
});
}  // namespace
