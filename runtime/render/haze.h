// Haze: the venue's smoke machine, as data for the drawing.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/component.h"

namespace rt {

/// Fills the air of the scene: things fade into `color` with distance, and the beams of spot
/// lights (Light::beam) show in it. The first enabled Haze on an active object counts.
class Haze : public Component {
public:
    bool enabled = true;
    /// How thick the haze is: the share of light it scatters per metre at the floor (0 to 1).
    float density = 0.05f;
    /// The haze's own colour where the venue's light falls on it.
    Color color = {0.09f, 0.08f, 0.12f, 1};
    /// How fast it thins upwards: per metre above `floor` (0: the same at every height).
    float height_falloff = 0.15f;
    /// The height (world y) where it is thickest.
    float floor = 0;
};

}  // namespace rt
