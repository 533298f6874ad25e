// The looks the flashers and hit effects put up: a scene object shown or hidden, a material on
// a renderer. Each does nothing when the object, the renderer or the material is not set.
#pragma once

#include "runtime/base/handle.h"
#include "runtime/object/scene_object.h"
#include "runtime/render/material.h"
#include "runtime/render/renderer.h"

namespace looks {

/// Activates or deactivates `object`.
void show(const rt::Ref<rt::SceneObject>& object, bool shown);

/// Makes `material` the renderer's shared material: every renderer showing the same material
/// shows the change.
void show_shared(rt::Renderer* renderer, const rt::MaterialRef& material);

/// Shows a copy of `material` as the renderer's own, so that only this renderer changes. The copy
/// the renderer already owns is reused: once it has one, a change of look allocates nothing.
void show_own(rt::Renderer* renderer, const rt::MaterialRef& material);

}  // namespace looks
