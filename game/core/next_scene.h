// Names the scene that follows this one and, given a time, leaves for it through the loading
// scene: the way on from a scene that has no other. The win scene needs it to lead home instead
// of loading itself again (its own sequence leaves to whatever level_to_load names); the
// tutorial scene, until it has its video, to go home by itself.
#pragma once

#include <cstdint>

#include "runtime/object/behaviour.h"

class Next_Scene : public rt::Behaviour {
public:
    int32_t level_to_load_int = 2;   // build index of the following scene (default: home)
    /// Seconds after the start at which this behaviour leaves the scene; below 0 it only names
    /// the following scene and another behaviour (or the player) leaves.
    float leave_after_seconds = -1;

    /// Writes level_to_load at once, so any way out of the scene leads on to the same scene.
    void on_start() override;

private:
    rt::Sequence leave_sequence();
    rt::Wait _wfs;
};
