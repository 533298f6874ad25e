// Small glTF models made in code and written as .glb files (through tinygltf), for tests and
// benchmarks that need a model file: boxes in meshes, nodes, materials, a picture, skins and
// rotation clips. Coordinates are glTF's own (right-handed: +Y up, the front looks along +Z).
#pragma once

#include <tiny_gltf.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/math.h"

namespace test {

class GltfBuilder {
public:
    GltfBuilder();

    int material(const std::string& name, rt::Color color, rt::Color emission = {0, 0, 0, 1}, int image = -1,
                 float metallic = 0, float roughness = 1);
    /// A picture of `width` x `height`: the left half `left`, the right half `right`.
    int image(int width, int height, rt::Color left, rt::Color right);

    /// Adds a box to the primitive being built; `joint` (of the mesh's skin) moves its corners.
    void box(rt::Vec3 center, rt::Vec3 size, int joint = -1);
    /// Ends the primitive being built with `material` (-1: none); the next boxes start another.
    void primitive(int material);
    /// Ends the mesh of the primitives so far; returns its index.
    int mesh(const std::string& name);

    int node(const std::string& name, int parent, rt::Vec3 translation, rt::Quat rotation = {}, int mesh = -1,
             int skin = -1, rt::Vec3 scale = {1, 1, 1});
    /// A skin of these joints (nodes); the inverse bind matrices undo the joints' rest poses.
    int skin(const std::vector<int>& joints);
    /// A clip that turns `node` through `rotations` at `times` (seconds), linearly.
    void rotation_clip(const std::string& name, int node, const std::vector<float>& times,
                       const std::vector<rt::Quat>& rotations);

    /// Writes the model as a .glb file (binary: one file), or as a .gltf with its buffer in a
    /// .bin file beside it, making the folder.
    bool write(const std::filesystem::path& file, std::string& error, bool binary = true);

    tinygltf::Model model;

private:
    int accessor(const void* data, size_t bytes, int component, int type, size_t count, int target, bool bounds = false);
    std::vector<float> positions_, normals_, uvs_, weights_;
    std::vector<uint16_t> joints_;
    std::vector<uint32_t> indices_;
    bool skinned_ = false;
    std::vector<tinygltf::Primitive> primitives_;
};

}  // namespace test
