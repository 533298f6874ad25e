// The small vector maths the models are built with, and the mesh pieces (boxes, turned shapes,
// extruded outlines, spheres) every model is put together from.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace mdl {

constexpr float pi = 3.14159265358979f;

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
    const float l = length(a);
    return l > 0 ? a / l : Vec3{};
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

/// A rotation, stored in glTF's order (x, y, z, w).
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

Quat operator*(Quat a, Quat b);
Vec3 operator*(Quat q, Vec3 v);
inline Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
Quat normalize(Quat q);
/// `radians` about `axis` (any length but zero).
Quat axis_angle(Vec3 axis, float radians);
/// Rotations about the main axes, in degrees (authoring poses reads easier in degrees).
Quat rot_x(float degrees);
Quat rot_y(float degrees);
Quat rot_z(float degrees);
/// The smallest rotation taking direction `from` onto direction `to`.
Quat shortest_arc(Vec3 from, Vec3 to);
Quat slerp(Quat a, Quat b, float t);
/// The rotation taking the main axes onto the orthonormal right-handed axes `x`, `y`, `z`.
Quat from_axes(Vec3 x, Vec3 y, Vec3 z);

/// A column-major 4x4 matrix, as glTF stores it.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int col) { return m[static_cast<size_t>(col * 4 + row)]; }
    float at(int row, int col) const { return m[static_cast<size_t>(col * 4 + row)]; }
    Vec3 point(Vec3 p) const;
    Vec3 direction(Vec3 d) const;
};
Mat4 operator*(const Mat4& a, const Mat4& b);
Mat4 trs(Vec3 t, Quat r, Vec3 s = {1, 1, 1});
/// The inverse of a rotation and translation (no scale), as inverse bind matrices need.
Mat4 rigid_inverse(const Mat4& a);

/// A rigid placement: a rotation, then a move.
struct Frame {
    Vec3 origin;
    Quat rotation;
    Vec3 point(Vec3 p) const { return origin + rotation * p; }
    Vec3 direction(Vec3 d) const { return rotation * d; }
};
/// `child` given in `parent`'s space, in the space `parent` is given in.
inline Frame operator*(const Frame& parent, const Frame& child) {
    return {parent.point(child.origin), parent.rotation * child.rotation};
}
inline Frame at(Vec3 origin, Quat rotation = {}) { return {origin, rotation}; }

/// Up to four joints and their weights (summing to 1); joint indices are the skin's.
struct Weights {
    std::array<uint8_t, 4> joints{};
    std::array<float, 4> weights{1, 0, 0, 0};
};
/// All on one joint.
inline Weights on(uint8_t joint) { return {{joint, 0, 0, 0}, {1, 0, 0, 0}}; }
/// Blended between two joints: `t` 0 is all `a`, 1 all `b`.
Weights blend(uint8_t a, uint8_t b, float t);

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
    Weights skin;
};

/// The triangles of one material slot.
struct Primitive {
    int material = 0;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

/// One mesh: a primitive for every material slot it uses, in slot order.
struct Mesh {
    std::vector<Primitive> primitives;
};

/// Adds pieces to a mesh, placed by `frame` (the pieces' own space in the mesh's space). Every
/// triangle is wound counter-clockwise seen from the side its normals point to, as glTF wants:
/// the builder turns a triangle round when its corners say otherwise.
class MeshBuilder {
public:
    explicit MeshBuilder(Mesh& mesh, Frame placed = {}) : frame(placed), mesh_(mesh) {}

    Frame frame;
    Weights skin;  ///< the joints the next vertices follow (skinned meshes only)

    /// A vertex of slot `material`, in the frame's space; returns its index in that slot.
    uint32_t vertex(int material, Vec3 p, Vec3 n, Vec2 uv = {});
    /// A triangle of three vertices of slot `material`; dropped when it has no area.
    void triangle(int material, uint32_t a, uint32_t b, uint32_t c);
    /// A flat four-cornered face, the corners going round it.
    void quad(int material, Vec3 a, Vec3 b, Vec3 c, Vec3 d);
    /// A flat convex or concave polygon (corners going round it) facing along `normal`.
    void polygon(int material, std::span<const Vec3> corners, Vec3 normal);

    /// A box of `size` centred at `centre`, its edges along the frame's axes.
    void box(int material, Vec3 centre, Vec3 size);
    /// A box placed by `where` (its centre and turn) in the frame's space.
    void box(int material, const Frame& where, Vec3 size);
    /// A shape turned around the frame's y axis: `profile` gives (radius, height) points from
    /// bottom to top; every step of the profile gets its own flat band (crisp edges), smooth
    /// around. A radius of 0 closes the shape there.
    void lathe(int material, std::span<const Vec2> profile, int segments, float turn = 0);
    /// A closed cylinder (or cone, or tapered tube) along y from `y0` to `y1`.
    void cylinder(int material, float r0, float r1, float y0, float y1, int segments, bool caps = true);
    /// A cylinder between two points in the frame's space.
    void rod(int material, Vec3 a, Vec3 b, float radius, int segments, bool caps = true);
    /// An outline in the frame's xy plane pushed out along z, the front face at `z_front` facing
    /// -z and the back at `z_back` facing +z.
    void extrude(int material, std::span<const Vec2> outline, float z_front, float z_back);
    /// An ellipsoid with smooth normals.
    void sphere(int material, Vec3 centre, Vec3 radii, int segments, int rings);

private:
    Primitive& slot(int material);
    Mesh& mesh_;
};

/// A closed outline through `points` rounded by Catmull-Rom splines, `steps` points per span.
std::vector<Vec2> smooth_outline(std::span<const Vec2> points, int steps);

}  // namespace mdl
