// The built-in mesh shapes, generated once, in the sizes the colliders use: a box of 1 m, a
// sphere of 1 m across, a capsule and a cylinder 0.5 m in radius and 2 m tall along y, and a
// plane of 10 m by 10 m facing up.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/render/renderer.h"

namespace rt::draw {

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

struct ShapeMeshes {
    struct Range {
        uint32_t first = 0, count = 0;  // indices
    };
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    Range ranges[5];  // by MeshShape

    const Range& range(MeshShape s) const { return ranges[static_cast<int>(s)]; }
};

ShapeMeshes make_shape_meshes();

}  // namespace rt::draw
