// The animator: plays named states of a keyframed animation set on its object's local transform,
// one state per layer, timed by game time. A state that names a glTF clip (or a name that is
// no state but a clip of the driven model) poses the model instead: the renderer with a model
// on the animator's object, or the first one below it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/anim/animation.h"
#include "runtime/object/component.h"
#include "runtime/render/renderer.h"

namespace rt {

class Animator : public Component {
public:
    static constexpr int layer_count = 4;

    /// The states it can play (content/anim/<name>.json); none plays the model's clips by name,
    /// looping.
    Asset<AnimationSet> animations;
    /// Played on layer 0 from its start at the object's first activation; empty for none.
    std::string default_state;

    ~Animator() override;

    /// Plays `state` on `layer` from `normalized_time`: 0 is the state's first frame, 1 its end,
    /// 1.5 half-way through the second pass of a looping state (a state that does not loop holds
    /// its last pose from 1 on; below 0 counts as 0). Restarts a state that is already playing.
    /// The pose is applied at once and then every frame. A name that is no state of the set but
    /// a clip of the driven model plays that clip, looping. An unknown state, clip or layer logs
    /// a warning (once per animator and name) and changes nothing.
    void play(std::string_view state, int layer = 0, float normalized_time = 0);
    /// Stops every layer where it is; the object keeps its last pose.
    void stop();

    /// The state playing on `layer`, empty when none.
    std::string_view current_state(int layer = 0) const;
    /// Passes of the current state on `layer` since its start (whole passes plus the fraction of
    /// the current one); held at 1 at the end of a state that does not loop; 0 when none plays.
    float normalized_time(int layer = 0) const;
    /// How many times play() started a state, for tests and diagnosis.
    uint32_t play_count() const { return play_count_; }

    /// Writes the pose of every playing layer into the object's local transform; higher layers
    /// override the channels they animate, and the highest layer playing a clip poses the model.
    /// The engine calls it once a frame (update_animators).
    void evaluate();

    void on_activated() override;
    void on_deactivated() override;

private:
    struct Layer {
        std::shared_ptr<const AnimationSet> set;  // keeps `state` alive if `animations` changes
        const AnimationState* state = nullptr;    // null when nothing plays, or a clip by its name
        std::string_view name;                    // what plays (the state's, or the clip's name)
        double start_offset = 0;  // seconds into the state at `start_time`
        double start_time = 0;    // game time of the play() call
        // A clip of the driven model:
        int clip = -1;
        Ref<Renderer> renderer;
        std::shared_ptr<const Model> model;  // keeps the clip (and its name) alive
        float duration = 0;       // of one pass, in seconds of game time
        float speed = 1;
        bool loop = false;
        bool playing() const { return state || clip >= 0; }
    };
    double seconds_into(const Layer& layer) const;
    void warn_unknown(std::string_view what, std::string_view name);
    /// The renderer with a model that clips pose: on this object, or the first one below it.
    Renderer* driven_renderer() const;

    std::array<Layer, layer_count> layers_{};
    bool created_ = false;
    bool listed_ = false;  // in the list update_animators walks
    uint32_t play_count_ = 0;
    std::vector<std::string> warned_;  // names already warned about; grows only on content errors
};

/// Evaluates every animator on an active object; the engine calls it once a frame, in its late
/// phase after the game's frame, sequences and scheduled calls. Allocates nothing.
void update_animators();

/// Registers the Animator for scene files; called from register_builtin_types.
void register_anim_types();

}  // namespace rt
