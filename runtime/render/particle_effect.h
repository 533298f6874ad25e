// Particle effects: short bursts or continuous emitters, as data for the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/base/math.h"
#include "runtime/object/component.h"

namespace rt {

/// A particle effect at its object. A burst plays for `duration` seconds of game time and stops;
/// a looping effect plays until stopped.
class ParticleEffect : public Component {
public:
    float duration = 1;
    bool looping = false;
    /// Plays when its object becomes active.
    bool play_on_create = false;
    /// Plays again from the start whenever its object is moved.
    bool replay_on_move = false;
    Color color = Color::white();

    ~ParticleEffect() override;
    /// Plays from the start (again, when already playing). Nothing on an inactive object.
    void play();
    void stop();
    bool is_playing() const;
    /// Seconds since the current play began.
    double time() const;
    /// How many times it started playing, for tests and diagnosis.
    uint32_t play_count() const { return play_count_; }

    void on_activated() override;
    void on_deactivated() override;

private:
    friend class Effects;
    bool playing_ = false;
    bool listed_ = false;  // in the running effects' list
    double started_ = 0;
    uint32_t play_count_ = 0;
    uint64_t seen_stamp_ = 0;  // transform stamp when last looked at, for replay_on_move
};

/// The running effects; the engine updates them once a frame, after the game's frame.
class Effects {
public:
    Effects();
    void add(ParticleEffect& e);
    void remove(ParticleEffect& e);
    /// Replays moved effects and ends finished bursts.
    void update();
    size_t active_count() const { return active_.size(); }

private:
    std::vector<ParticleEffect*> active_;
};

/// The running engine's effects.
Effects& effects();

}  // namespace rt
