// Models: glTF 2.0 files under content/models/ (NAME.glb, or NAME.gltf with its files beside
// it), read once into what the drawing uploads as it is: one vertex and one index array, the
// primitives that draw a range of them with one of the model's materials at one of its nodes,
// the node hierarchy, skins, and the animation clips baked into poses at a fixed rate.
//
// glTF is right-handed (+Y up, the front looks along +Z, the model's right is -X); the game's
// space is left-handed (+x right). The loader mirrors x, so a model's right lands on +x and its
// front on +z, as an object's forward axis: a model looks in the game as in a modelling tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/math.h"
#include "runtime/draw/draw_math.h"
#include "runtime/scene/resources.h"

namespace rt {

struct ModelVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    uint16_t joints[4];  // into the primitive's skin; weights 0 for a mesh that is not skinned
    float weights[4];
};

/// A glTF material, in the terms the drawing knows.
struct ModelMaterial {
    std::string name;
    Color color = Color::white();     // base colour factor (alpha below 1: see-through)
    Color emission = Color::black();  // emissive factor, times KHR_materials_emissive_strength
    float metallic = 1, roughness = 1;
    int image = -1;                   // base colour texture: an index into Model::images, or -1
};

/// A decoded picture, rows top first, RGBA.
struct ModelImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

struct ModelPrimitive {
    uint32_t first_index = 0, index_count = 0;
    int material = -1;  // into Model::materials; -1 draws the renderer's slot or grey
    int node = 0;       // the node whose transform places it (ignored when skinned)
    int skin = -1;      // into Model::skins; its vertices follow the skin's joints
    bool merged = false;  // drawn within the model's merged parts, not on its own
};

struct ModelNode {
    std::string name;
    int parent = -1;
    Vec3 translation;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

struct ModelSkin {
    std::vector<int> joints;  // nodes
    uint32_t first_joint = 0; // where its joints start in a baked palette
};

/// An animation clip, baked: frame f (0 to frame_count - 1) is the pose at f / Model::frame_rate
/// seconds, the last one at `duration`.
struct ModelClip {
    std::string name;
    float duration = 0;
    uint32_t first_frame = 0;  // into the model's baked frames
    uint32_t frame_count = 1;
};

struct Model {
    static constexpr float frame_rate = 60;  // baked poses per second of a clip
    static constexpr int max_merged_materials = 32;  // materials the merged parts may use

    std::string name;
    std::filesystem::path file;
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
    std::vector<ModelPrimitive> primitives;
    std::vector<ModelMaterial> materials;
    std::vector<ModelImage> images;
    std::vector<ModelNode> nodes;  // parents before their children
    std::vector<ModelSkin> skins;
    std::vector<ModelClip> clips;

    /// Baked poses. Frame 0 is the rest pose; every clip's frames follow.
    uint32_t frame_count = 1;
    uint32_t joint_count = 0;                // joints of every skin, the size of one palette
    std::vector<draw::Mat4> node_frames;     // frame_count x nodes: each node in model space
    std::vector<float> joint_frames;         // frame_count x joint_count x 12: skinning matrices, rows of 3 x 4
    std::vector<draw::Mat4> inverse_binds;   // joint_count: each joint's inverse bind matrix, in palette order
    Vec3 center;                             // a sphere around the rest pose in model space,
    float radius = 0;                        // grown for clips that move it

    /// The merged parts, which one call draws: copies of every part that has no skin, no
    /// picture, an opaque material among the first max_merged_materials and a node no clip
    /// moves, placed in model space, in the parts' order. Each of their vertices names its
    /// part's material in its first joint (their weights are 0). None when fewer than two
    /// parts qualify. The body's range repeats the triangles of material 0's parts among them.
    uint32_t merged_first_index = 0, merged_index_count = 0;
    uint32_t merged_body_first_index = 0, merged_body_index_count = 0;

    /// The clip called `name`, or null.
    const ModelClip* find_clip(std::string_view name) const;
    /// The first node called `name`, or -1.
    int find_node(std::string_view name) const;
    /// The palette place of the first skin joint that is node `node`, or -1.
    int joint_of_node(int node) const;
    bool skinned() const { return joint_count > 0; }
};

template <>
struct AssetTraits<Model> {
    static constexpr std::string_view kind = "model", folder = "models", extension = ".glb|.gltf";
    static std::shared_ptr<const Model> load(const std::filesystem::path& file, std::string& error);
};

/// Reads a glTF file into a model; null with `error` naming the file and what is wrong in it.
/// External buffers and images of a .gltf must lie in its folder or below it.
std::shared_ptr<const Model> load_model_file(const std::filesystem::path& file, std::string& error);

}  // namespace rt
