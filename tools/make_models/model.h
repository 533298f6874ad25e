// A model as the generator describes it before it is written as glTF: material slots, a node
// tree with meshes, at most one skin, and animation clips. The recipes build it as the player
// sees it standing in front of it, in the game's space: +x to the player's right, +y up, its
// front toward the player at -z (so its own left is +x). write_glb turns it into glTF's space.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "geometry.h"

namespace mdl {

/// A material slot: a simple metallic/roughness surface, and its glow.
struct Material {
    std::string name;
    std::array<float, 4> color{1, 1, 1, 1};  ///< linear base colour
    std::array<float, 3> emission{};          ///< linear, 0 to 1
    float metallic = 0;
    float roughness = 0.8f;
};

struct Node {
    std::string name;
    int parent = -1;
    Vec3 translation;
    Quat rotation;
    int mesh = -1;
    bool skinned = false;  ///< the mesh follows the model's skin (its own transform is unused)
};

/// One animated property of one node, sampled at increasing times, interpolated linearly.
struct Track {
    enum class Path { translation, rotation };
    int node = 0;
    Path path = Path::rotation;
    std::vector<float> times;
    std::vector<Vec3> translations;  ///< Path::translation
    std::vector<Quat> rotations;     ///< Path::rotation
};

struct Clip {
    std::string name;
    std::vector<Track> tracks;
};

struct Model {
    std::string name;
    std::vector<Material> materials;  ///< in slot order
    std::deque<Mesh> meshes;          ///< a deque: a part's builder stays valid as parts are added
    std::vector<Node> nodes;          ///< a parent always comes before its children
    std::vector<int> joints;          ///< the skin's joints (nodes), empty when not skinned
    std::vector<Clip> clips;

    /// A node under `parent` (-1: a root); returns its index.
    int add_node(std::string node_name, int parent, Vec3 translation = {}, Quat rotation = {}) {
        nodes.push_back({std::move(node_name), parent, translation, rotation, -1, false});
        return static_cast<int>(nodes.size() - 1);
    }
    /// A node with a mesh of its own, to be filled through the returned builder's mesh.
    MeshBuilder add_part(std::string node_name, int parent, Vec3 translation = {}, Quat rotation = {}) {
        const int node = add_node(std::move(node_name), parent, translation, rotation);
        meshes.emplace_back();
        nodes[static_cast<size_t>(node)].mesh = static_cast<int>(meshes.size() - 1);
        return MeshBuilder(meshes.back());
    }
    /// The world transform of a node in the rest pose.
    Frame rest_frame(int node) const {
        Frame f;
        for (int n = node; n >= 0; n = nodes[static_cast<size_t>(n)].parent)
            f = at(nodes[static_cast<size_t>(n)].translation, nodes[static_cast<size_t>(n)].rotation) * f;
        return f;
    }
};

}  // namespace mdl
