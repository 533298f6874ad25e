// A glTF model as tinygltf loads it, posed: its node tree evaluated at a moment of one of its
// clips, its meshes skinned, every triangle in the model's space. The preview pictures and the
// tests read models through this, whoever made the file.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "geometry.h"

namespace tinygltf {
class Model;
}

namespace mdl {

struct PosedTriangle {
    std::array<Vec3, 3> position;
    std::array<Vec3, 3> normal;
    int material = -1;  ///< the file's material index (the slot), -1 for none
};

/// The values of an accessor as floats, `components` per element; integers as they are, or
/// scaled to 0..1 when the accessor says they are normalised. Throws std::runtime_error naming
/// the accessor when it points outside its buffer or uses what this reader does not know.
std::vector<float> read_floats(const tinygltf::Model& model, int accessor, int& components);

/// The clip named `name`, or -1.
int find_clip(const tinygltf::Model& model, std::string_view name);
/// The clip's last key time, in seconds.
float clip_length(const tinygltf::Model& model, int clip);

/// Every node's transform in the model's space, with `clip` (-1: none, the rest pose) sampled
/// at `seconds` (held at the clip's ends). Nodes outside the default scene get the identity.
std::vector<Mat4> node_world(const tinygltf::Model& model, int clip, float seconds);

/// Every triangle of the default scene, posed as `node_world` says, skinned meshes through
/// their skin.
std::vector<PosedTriangle> posed_triangles(const tinygltf::Model& model, int clip, float seconds);

}  // namespace mdl
