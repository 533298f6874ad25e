/*
 * Generates the vertices and indices of the five built-in shapes into one shared pair of arrays
 * and records which range of indices each shape occupies. make_shape_meshes runs the shapes one
 * after another, and each appends through a Builder, reading base() before its first vertex so
 * that its indices point at its own vertices wherever it lands. Triangles wind counter-clockwise
 * seen from the side their normals face.
 */
#include "runtime/draw/shapes.h"

#include <cmath>

namespace rt::draw {

namespace {

constexpr float pi = 3.14159265f;

struct Builder {
    ShapeMeshes& out;
    uint32_t base() const { return static_cast<uint32_t>(out.vertices.size()); }
    void vertex(Vec3 p, Vec3 n, float u, float v) { out.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v}); }
    void tri(uint32_t a, uint32_t b, uint32_t c) {
        out.indices.push_back(a);
        out.indices.push_back(b);
        out.indices.push_back(c);
    }
    // The corners go round the edge in order; both triangles share the diagonal from a to c and
    // keep that winding.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
};

// Faces share no corners because each needs its own normal: 6 x 4 = 24 vertices and 36 indices.
void box(Builder& b) {
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3 n : normals) {
        // Two axes across the face.
        const Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        // u x v gives n back, which makes s to s + 3 counter-clockwise from outside. For n = +x, u
        // is +y and v is +z.
        const Vec3 v = cross(n, u);
        const uint32_t s = b.base();
        const Vec3 c = n * 0.5f;
        b.vertex(c - u * 0.5f - v * 0.5f, n, 0, 0);
        b.vertex(c + u * 0.5f - v * 0.5f, n, 1, 0);
        b.vertex(c + u * 0.5f + v * 0.5f, n, 1, 1);
        b.vertex(c - u * 0.5f + v * 0.5f, n, 0, 1);
        b.quad(s, s + 1, s + 2, s + 3);
    }
}

// A surface of revolution around y: `profile(t)` gives (radius, y, normal radial, normal y)
// for t from 0 (bottom) to 1 (top).
template <class F>
void lathe(Builder& b, int segments, int rings, F profile) {
    const uint32_t s = b.base();
    for (int r = 0; r <= rings; ++r) {
        const float t = static_cast<float>(r) / static_cast<float>(rings);
        float radius, y, nr, ny;
        profile(t, radius, y, nr, ny);
        // The last column repeats the first one's position with u = 1 instead of 0, so the texture
        // does not run backwards across the seam.
        for (int k = 0; k <= segments; ++k) {
            const float a = 2 * pi * static_cast<float>(k) / static_cast<float>(segments);
            const float ca = std::cos(a), sa = std::sin(a);
            b.vertex({radius * ca, y, radius * sa}, {nr * ca, ny, nr * sa},
                     static_cast<float>(k) / static_cast<float>(segments), t);
        }
    }
    const auto row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t k = 0; k < static_cast<uint32_t>(segments); ++k) {
            const uint32_t a = s + r * row + k;
            b.quad(a, a + row, a + row + 1, a + 1);  // counter-clockwise seen from outside
        }
}

void disc(Builder& b, int segments, float y, float radius, float ny) {
    const uint32_t c = b.base();
    b.vertex({0, y, 0}, {0, ny, 0}, 0.5f, 0.5f);
    for (int k = 0; k <= segments; ++k) {
        const float a = 2 * pi * static_cast<float>(k) / static_cast<float>(segments);
        b.vertex({radius * std::cos(a), y, radius * std::sin(a)}, {0, ny, 0}, 0.5f + 0.5f * std::cos(a),
                 0.5f + 0.5f * std::sin(a));
    }
    for (uint32_t k = 0; k < static_cast<uint32_t>(segments); ++k) {
        // The angle turns from +x towards +z, clockwise seen from above, so the upward disc swaps
        // its two rim vertices.
        if (ny > 0) b.tri(c, c + 2 + k, c + 1 + k);
        else b.tri(c, c + 1 + k, c + 2 + k);
    }
}

}  // namespace

ShapeMeshes make_shape_meshes() {
    ShapeMeshes m;
    Builder b{m};
    auto shape = [&](MeshShape s, auto&& make) {
        ShapeMeshes::Range& r = m.ranges[static_cast<int>(s)];
        // Measured around make(): the box takes indices 0 to 35, so the sphere gets first = 36 and
        // count = 32 x 16 x 6 = 3072.
        r.first = static_cast<uint32_t>(m.indices.size());
        make();
        r.count = static_cast<uint32_t>(m.indices.size()) - r.first;
    };
    shape(MeshShape::box, [&] { box(b); });
    shape(MeshShape::sphere, [&] {
        lathe(b, 32, 16, [](float t, float& r, float& y, float& nr, float& ny) {
            const float phi = pi * (t - 0.5f);
            nr = std::cos(phi);
            ny = std::sin(phi);
            r = 0.5f * nr;
            y = 0.5f * ny;
        });
    });
    shape(MeshShape::capsule, [&] {
        // Two half spheres of radius 0.5, 1 m apart; the rings either side of the middle make
        // the straight part between them.
        lathe(b, 24, 17, [](float t, float& r, float& y, float& nr, float& ny) {
            // With 17 rings no row falls on t = 0.5: row 8 (t = 8/17) lies near y = -0.55 and row
            // 9 near 0.55.
            const float phi = pi * (t * 2 - 1) * 0.5f;
            nr = std::cos(phi);
            ny = std::sin(phi);
            r = 0.5f * nr;
            y = 0.5f * ny + (t < 0.5f ? -0.5f : 0.5f);
        });
    });
    shape(MeshShape::cylinder, [&] {
        lathe(b, 24, 1, [](float t, float& r, float& y, float& nr, float& ny) {
            r = 0.5f;
            y = 2 * t - 1;
            nr = 1;
            ny = 0;
        });
        // The caps have their own rim vertices, so the edge stays sharp in the shading.
        disc(b, 24, 1, 0.5f, 1);
        disc(b, 24, -1, 0.5f, -1);
    });
    shape(MeshShape::plane, [&] {
        const uint32_t s = b.base();
        b.vertex({-5, 0, -5}, {0, 1, 0}, 0, 0);
        b.vertex({5, 0, -5}, {0, 1, 0}, 1, 0);
        b.vertex({5, 0, 5}, {0, 1, 0}, 1, 1);
        b.vertex({-5, 0, 5}, {0, 1, 0}, 0, 1);
        // The corners above run clockwise seen from above, so they are taken in reverse to face
        // up.
        b.quad(s, s + 3, s + 2, s + 1);
    });
    return m;
}

}  // namespace rt::draw
