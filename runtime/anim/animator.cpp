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

Renderer* Animator::driven_renderer() const {
    // Depth first, without a list: the first renderer with a model on the object or below it.
    auto first = [](auto& self, const SceneObject& o) -> Renderer* {
        for (const auto& p : o.parts())
            if (auto* r = dynamic_cast<Renderer*>(p.get()); r && r->model) return r;
        for (const SceneObject* c : o.children())
            if (Renderer* r = self(self, *c)) return r;
        return nullptr;
    };
    return first(first, object());
}

void Animator::play(std::string_view state, int layer, float normalized_time) {
    if (layer < 0 || layer >= layer_count) {
        warn_unknown("layer", std::to_string(layer));
        return;
    }
    const AnimationState* s = animations ? animations->find(state) : nullptr;
    const std::string_view clip_name = s ? std::string_view(s->clip) : state;
    Renderer* target = nullptr;
    int clip = -1;
    if (!s || !s->clip.empty()) {
        target = driven_renderer();
        const ModelClip* c = target ? target->model->find_clip(clip_name) : nullptr;
        if (!c) {
            warn_unknown(s ? "clip" : target ? "state or clip" : "state", clip_name);
            return;
        }
        clip = static_cast<int>(c - target->model->clips.data());
    }
    Layer& l = layers_[static_cast<size_t>(layer)];
    l.set = animations.data;
    l.state = s;
    l.clip = clip;
    l.renderer = target;
    l.model = target ? target->model.data : nullptr;
    if (clip >= 0) {
        const ModelClip& c = l.model->clips[static_cast<size_t>(clip)];
        l.name = s ? std::string_view(s->name) : std::string_view(c.name);
        l.speed = s ? s->speed : 1;
        l.duration = std::max(c.duration, 1e-3f) / l.speed;
        l.loop = s ? s->loop : true;
    } else {
        l.name = s->name;
        l.speed = 1;
        l.duration = s->duration;
        l.loop = s->loop;
    }
    l.start_offset = static_cast<double>(std::max(normalized_time, 0.0f)) * l.duration;
    l.start_time = rt::time().game_time();
    ++play_count_;
    evaluate();
}

void Animator::stop() {
    for (Layer& l : layers_) {
        if (!l.playing()) continue;
        l.start_offset = seconds_into(l);
        l.start_time = rt::time().game_time();
        l.state = nullptr;
        l.clip = -1;
        l.renderer = nullptr;
        l.model.reset();
        l.set.reset();
    }
}

double Animator::seconds_into(const Layer& layer) const {
    return layer.start_offset + (rt::time().game_time() - layer.start_time);
}

std::string_view Animator::current_state(int layer) const {
    if (layer < 0 || layer >= layer_count) return {};
    const Layer& l = layers_[static_cast<size_t>(layer)];
    return l.playing() ? l.name : std::string_view();
}

float Animator::normalized_time(int layer) const {
    if (layer < 0 || layer >= layer_count) return 0;
    const Layer& l = layers_[static_cast<size_t>(layer)];
    if (!l.playing()) return 0;
    const double n = seconds_into(l) / l.duration;
    return static_cast<float>(l.loop ? n : std::min(n, 1.0));
}

void Animator::evaluate() {
    SceneObject& o = object();
    for (const Layer& l : layers_) {
        if (!l.playing()) continue;
        double t = seconds_into(l);
        t = l.loop ? std::fmod(t, static_cast<double>(l.duration)) : std::min(t, static_cast<double>(l.duration));
        if (l.clip >= 0) {
            // A renderer whose model was swapped since play() keeps the pose it had.
            Renderer* r = l.renderer.get();
            if (r && r->model.data == l.model) {
                r->clip = l.clip;
                r->clip_seconds = static_cast<float>(t) * l.speed;
            }
            continue;
        }
        const AnimationState* s = l.state;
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
