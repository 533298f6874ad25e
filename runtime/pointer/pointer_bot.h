// Behaviours for headless runs that exercise the pointer without a player: a bot that aims and
// clicks through the scripted VR backend, and a log of an item's pointer events.
#pragma once

#include <vector>

#include "runtime/object/behaviour.h"
#include "runtime/object/scene_object.h"

namespace rt {

/// Aims the pointer controller at each of `targets` in turn, `dwell` seconds of game time each,
/// holding the trigger for `hold` seconds in the middle of each dwell. An empty entry aims
/// straight up, at nothing. It drives the scripted backend only, so in a replay (or on a real
/// headset) it does nothing and the recorded input plays as it was.
class PointerBot : public Behaviour {
public:
    std::vector<Ref<SceneObject>> targets;
    float dwell = 0.5f;
    float hold = 0.1f;
    /// Starts again from the first target after the last; otherwise the bot stops there.
    bool loop = true;

    void on_start() override;
    void on_frame() override;

private:
    double start_time_ = 0;
};

/// Logs the pointer events of the InteractiveItem on its object, one info line each:
///     pointer click 'Start Button'
class PointerLog : public Behaviour {
public:
    void on_enable() override;
    void on_disable() override;

    void log_over();
    void log_out();
    void log_down();
    void log_click();
};

/// Registers the two behaviours above; part of register_pointer_types.
void register_pointer_bots();

}  // namespace rt
