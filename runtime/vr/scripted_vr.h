// The scripted VR backend: tests and bots set each frame's input themselves.
#pragma once

#include "runtime/vr/vr.h"

namespace rt {

/// A backend that tests and bots drive frame by frame: whatever `next` holds when a frame
/// begins is that frame's input, and it stays until changed.
class ScriptedVr : public VrBackend {
public:
    VrInput next;
    /// Report the frames as paced by a headset display, to run the game's clock as on a headset.
    bool headset_paced = false;

    void set_button(Hand hand, Button button, bool held);
    void set_axis(Hand hand, Axis axis, float value) { next.controller(hand).axes[static_cast<size_t>(axis)] = value; }
    void set_pose(Hand hand, VrPose pose) { next.controller(hand).pose = pose; }

    void read(VrInput& out, float) override { out = next; }
    bool display_paced() const override { return headset_paced; }
    ScriptedVr* scripted() override { return this; }
};

}  // namespace rt
