// Renderers: what the drawing shows of an object (a mesh and its material slots), as data.
#pragma once

#include <string>
#include <vector>

#include "runtime/base/handle.h"
#include "runtime/object/component.h"
#include "runtime/render/material.h"
#include "runtime/render/model.h"

namespace rt {

class SceneObject;

enum class MeshShape : uint8_t { box, sphere, capsule, cylinder, plane };
/// Scene files name the shape: "box", "sphere", "capsule", "cylinder" or "plane".
bool decode(const nlohmann::json& j, MeshShape& out, DecodeContext& ctx);
std::string encode(MeshShape shape);

/// Draws its object with one material per slot. Slot 0 is "the" material.
///
/// With a `model`, slot i belongs to the model's material i: a scene material in the slot
/// replaces that material's colours (and its texture, when it names one; otherwise the model's
/// texture stays), so swapping or flashing slot 0 lights the model's first material. An empty
/// slot, or one past the end, shows the model's own material.
///
/// `shared_material` is what the renderer shows, shared with every renderer that shows the same
/// material: changing it changes them all. `material()` is the renderer's own copy: the first
/// call (or `set_material`) makes one, and from then on changes to it show on this renderer only.
class Renderer : public Component {
public:
    bool enabled = true;
    /// A model under content/models/ (NAME.glb or NAME.gltf); none draws `shape`.
    Asset<Model> model;
    MeshShape shape = MeshShape::box;
    std::vector<MaterialRef> materials;  // the slots, as set in the scene
    /// The model's clip shown (an index into model->clips; -1 shows the rest pose) and the
    /// seconds into it. The Animator sets them every frame while it plays a clip.
    int clip = -1;
    float clip_seconds = 0;

    MaterialRef shared_material() const { return materials.empty() ? nullptr : materials[0]; }
    void set_shared_material(MaterialRef m);
    /// This renderer's own copy of slot 0, made on first use; null when slot 0 is empty.
    Material* material();
    /// Shows a private copy of `m` in slot 0 (null empties the slot).
    void set_material(const MaterialRef& m);

protected:
    Renderer() = default;

private:
    MaterialRef own_copy_;  // the copy material() made; slot 0 is ours while it holds it
};

class MeshRenderer : public Renderer {};
/// A model whose meshes follow the joints of its skins (the GPU skins them); without a skinned
/// model it draws like a MeshRenderer. Both kinds show the model's clips as the Animator plays them.
///
/// Game code may pose the skin live instead: `bones` then holds one object per joint of the
/// model's palette (every skin's joints, in order), and each joint's vertices go where its
/// object is in the world, whatever the clip says. make_bones makes such objects from the
/// model's own joints. While any of them is missing, the model poses itself.
class SkinnedMeshRenderer : public Renderer {
public:
    std::vector<Ref<SceneObject>> bones;
};

/// Objects under `owner` for the joints of `model`'s skins and the nodes above them, named and
/// placed as the model's rest pose has them (the model's own space being `owner`'s); returns the
/// joints' objects in palette order, as SkinnedMeshRenderer::bones takes them.
std::vector<Ref<SceneObject>> make_bones(const Model& model, SceneObject& owner);

}  // namespace rt
