/*
 * Tracks when particle effects play, in game time, and keeps a list of those whose objects are
 * active. Activation records the transform stamp and joins the list; deactivation and destruction
 * leave it. update() walks the list, restarting moved effects and clearing the flag of bursts that
 * ran out.
 */
#include "runtime/render/particle_effect.h"

#include <algorithm>

#include "runtime/base/services.h"
#include "runtime/object/scene_object.h"
#include "runtime/time/clock.h"

namespace rt {

Effects& effects() { return detail::require(detail::services().effects, "the effects"); }

namespace {
// The latest transform change of the object or any ancestor: moving a parent moves the effect.
uint64_t chain_stamp(const SceneObject& object) {
    uint64_t s = 0;
    for (const SceneObject* o = &object; o; o = o->parent()) s = std::max(s, o->transform_stamp());
    return s;
}
double now() {
    const Clock* clock = detail::services().clock;
    return clock ? clock->game_time() : 0;
}
}  // namespace

ParticleEffect::~ParticleEffect() {
    // The list holds raw pointers, so an effect still listed must leave before its memory goes.
    if (Effects* e = detail::services().effects; e && listed_) e->remove(*this);
}

void ParticleEffect::play() {
    if (!object().active_in_hierarchy()) return;
    playing_ = true;
    started_ = now();
    ++play_count_;
}

void ParticleEffect::stop() { playing_ = false; }

// A burst counts as over as soon as its time is up, even before update() clears playing_.
bool ParticleEffect::is_playing() const { return playing_ && (looping || now() - started_ < duration); }

double ParticleEffect::time() const { return is_playing() ? now() - started_ : 0; }

void ParticleEffect::on_activated() {
    seen_stamp_ = chain_stamp(object());  // where it appears is not a move
    if (Effects* e = detail::services().effects) e->add(*this);
    if (play_on_create) play();
}

void ParticleEffect::on_deactivated() {
    playing_ = false;
    if (Effects* e = detail::services().effects; e && listed_) e->remove(*this);
}

Effects::Effects() { active_.reserve(128); }

void Effects::add(ParticleEffect& e) {
    if (e.listed_) return;
    e.listed_ = true;
    active_.push_back(&e);
}

void Effects::remove(ParticleEffect& e) {
    if (!e.listed_) return;
    e.listed_ = false;
    // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    auto it = std::find(active_.begin(), active_.end(), &e);
    if (it == active_.end()) return;
    *it = active_.back();
    active_.pop_back();
}

void Effects::update() {
    for (ParticleEffect* e : active_) {
        const uint64_t stamp = chain_stamp(e->object());
        if (stamp != e->seen_stamp_) {
            // Stored even without replay_on_move, so switching that on later does not replay an
            // old move.
            e->seen_stamp_ = stamp;
            if (e->replay_on_move) e->play();
        }
        if (e->playing_ && !e->is_playing()) e->playing_ = false;  // a burst is over
    }
}

}  // namespace rt
