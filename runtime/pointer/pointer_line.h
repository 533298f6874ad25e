// The pointer's visible line, as data for the renderer.
#pragma once

#include "runtime/base/math.h"
#include "runtime/object/component.h"
#include "runtime/render/material.h"

namespace rt {

/// The line drawn along the pointer ray: plain data the pointer layer updates every frame for
/// the renderer; the game picks its material and colour.
class PointerLine : public Component {
public:
    /// The line's material, shared: the game swaps it (or changes its colours) for feedback.
    MaterialRef material;
    Color color = Color::white();
    /// How far the line reaches when the ray hits nothing, in metres.
    float length = 10;

    // Set by the pointer layer every frame, in world space.
    bool has_ray = false;  // there is a pointer controller this frame
    bool hit = false;      // the ray hit a collider; `end` is the hit point
    Vec3 start;
    Vec3 end;

    ~PointerLine() override;
    void on_activated() override;
    void on_deactivated() override;
};

}  // namespace rt
