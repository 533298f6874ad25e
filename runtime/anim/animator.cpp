#include "runtime/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "runtime/scene/type_registry.h"
#include "runtime/time/clock.h"

namespace rt {

namespace {
// Animators on active objects. One engine runs at a time, and every animator leaves the list
// before its object goes, so a process-wide list is enough.
std::vector<Animator*>& running() {
    static std::vector<Animator*> list = [] {
        std::vector<Animator*> v;
        v.reserve(64);  // joining happens on activation, which may be every frame
        return v;
    }();
    return list;
}
}  // namespace

// Layer times are worked out from game time on demand, like the timeline player's: a layer
// is `start_offset` seconds into its state at game time `start_time`.

Animator::~Animator() {
    if (listed_) {
        auto& list = running();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void Animator::warn_unknown(std::string_view what, std::string_view name) {
    for (const std::string& w : warned_)
        if (w == name) return;
    warned_.emplace_back(name);
    log_warning("animator on '", object().name(), "': no ", what, " '", name, "'",
                animations ? " in animation '" + animations.name + "'" : std::string(" (no animation set)"),
                "; nothing played");
}

void Animator::play(std::string_view state, int layer, float normalized_time) {
    if (layer < 0 || layer >= layer_count) {
        warn_unknown("layer", std::to_string(layer));
        return;
    }
    const AnimationState* s = animations ? animations->find(state) : nullptr;
    if (!s) {
        warn_unknown("state", state);
        return;
    }
    Layer& l = layers_[static_cast<size_t>(layer)];
    l.set = animations.data;
    l.state = s;
    l.start_offset = static_cast<double>(std::max(normalized_time, 0.0f)) * s->duration;
    l.start_time = rt::time().game_time();
    ++play_count_;
    evaluate();
}

void Animator::stop() {
    for (Layer& l : layers_) {
        if (!l.state) continue;
        l.start_offset = seconds_into(l);
        l.start_time = rt::time().game_time();
        l.state = nullptr;
        l.set.reset();
    }
}

double Animator::seconds_into(const Layer& layer) const {
    return layer.start_offset + (rt::time().game_time() - layer.start_time);
}

std::string_view Animator::current_state(int layer) const {
    if (layer < 0 || layer >= layer_count) return {};
    const Layer& l = layers_[static_cast<size_t>(layer)];
    return l.state ? std::string_view(l.state->name) : std::string_view();
}

float Animator::normalized_time(int layer) const {
    if (layer < 0 || layer >= layer_count) return 0;
    const Layer& l = layers_[static_cast<size_t>(layer)];
    if (!l.state) return 0;
    const double n = seconds_into(l) / l.state->duration;
    return static_cast<float>(l.state->loop ? n : std::min(n, 1.0));
}

void Animator::evaluate() {
    SceneObject& o = object();
    for (const Layer& l : layers_) {
        const AnimationState* s = l.state;
        if (!s) continue;
        double t = seconds_into(l);
        if (s->loop) t = std::fmod(t, static_cast<double>(s->duration));
        const AnimationPose pose = s->sample(static_cast<float>(t));
        // Only what changed is written: an unchanged transform keeps its stamp, so the physics
        // and effects that watch it see no movement.
        if ((s->channels & AnimationState::position) && o.local_position() != pose.position)
            o.set_local_position(pose.position);
        if ((s->channels & AnimationState::rotation) && o.local_rotation() != pose.rotation)
            o.set_local_rotation(pose.rotation);
        if ((s->channels & AnimationState::scale) && o.local_scale() != pose.scale) o.set_local_scale(pose.scale);
    }
}

void Animator::on_activated() {
    if (!listed_) {
        running().push_back(this);
        listed_ = true;
    }
    if (created_) return;
    created_ = true;
    if (!default_state.empty()) play(default_state);
}

void Animator::on_deactivated() {
    if (!listed_) return;
    auto& list = running();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    listed_ = false;
}

void update_animators() {
    for (Animator* a : running()) a->evaluate();
}

void register_anim_types() {
    static const Registration<Animator> animator("Animator", [](auto& t) {
        t.field("animations", &Animator::animations);
        t.field("default_state", &Animator::default_state);
    });
}

}  // namespace rt
