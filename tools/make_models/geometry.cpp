/*
 * Computes rotations and placements, and turns simple shapes into indexed triangles of a mesh. The
 * shape methods of MeshBuilder all end in vertex and triangle: vertex places a point by the
 * current frame and stamps the current skin weights on it, and triangle then picks its winding
 * from the stored normals, so vertices come first. Boxes, quads and the ends of extrusions pass
 * through polygon, while cylinders and rods pass through lathe. Callers steer a piece by setting
 * frame and skin beforehand, and both last until changed. Indices count within one material slot,
 * so a triangle's corners must share a slot.
 */
#include "geometry.h"

#include <algorithm>

namespace mdl {

// The product turns by `b` first and then by `a`, the same order as the matrix product below, so a
// parent's rotation goes on the left.
Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Gives the same result as q * v * conjugate(q) with two cross products instead of two quaternion
// products. It holds for unit quaternions only; another length would distort the vector.
Vec3 operator*(Quat q, Vec3 v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

Quat normalize(Quat q) {
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A quaternion of zero length becomes the identity, since a default Quat has w = 1.
    return l > 0 ? Quat{q.x / l, q.y / l, q.z / l, q.w / l} : Quat{};
}

Quat axis_angle(Vec3 axis, float radians) {
    const Vec3 a = normalize(axis) * std::sin(radians * 0.5f);
    return {a.x, a.y, a.z, std::cos(radians * 0.5f)};
}

Quat rot_x(float degrees) { return axis_angle({1, 0, 0}, degrees * pi / 180); }
Quat rot_y(float degrees) { return axis_angle({0, 1, 0}, degrees * pi / 180); }
Quat rot_z(float degrees) { return axis_angle({0, 0, 1}, degrees * pi / 180); }

// Since |c| is the sine of the angle and d its cosine, (c, 1 + d) points the same way as the
// half-angle quaternion and only needs normalizing. From +x to +y, d = 0 and c = (0, 0, 1), which
// gives (0, 0, 0.707, 0.707), a quarter turn about z. If either vector is zero, c and d are 0 and
// the result is the identity.
Quat shortest_arc(Vec3 from, Vec3 to) {
    const Vec3 f = normalize(from), t = normalize(to);
    const float d = dot(f, t);
    // Near half a turn both c and 1 + d shrink to nothing, so normalizing them would give a
    // meaningless axis.
    if (d < -0.99999f) {
        // Opposite: half a turn about any axis square to both.
        Vec3 axis = cross({1, 0, 0}, f);
        // The first cross product vanishes when `f` lies along x; y is then certain to be square
        // to it.
        if (length(axis) < 1e-4f) axis = cross({0, 1, 0}, f);
        return axis_angle(axis, pi);
    }
    const Vec3 c = cross(f, t);
    return normalize(Quat{c.x, c.y, c.z, 1 + d});
}

Quat slerp(Quat a, Quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // `b` and `-b` are the same rotation, but only the one on `a`'s side of the sphere gives the
    // shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(angle) approaches zero and the division below would lose its
    // accuracy; a straight blend, brought back to unit length, is as good there.
    if (d > 0.9995f)
        return normalize(Quat{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)});
    const float angle = std::acos(d), s = std::sin(angle);
    // Halfway from the identity to a quarter turn, angle is 45 degrees and both weights are 0.3827
    // / 0.7071 = 0.541, giving w = 0.541 * 1.707 = 0.924, the cosine of 22.5 degrees: an eighth of
    // a turn.
    const float wa = std::sin((1 - t) * angle) / s, wb = std::sin(t * angle) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quat from_axes(Vec3 x, Vec3 y, Vec3 z) {
    // The matrix with columns x, y, z, as a quaternion (the largest of the four first, for accuracy).
    const float m00 = x.x, m11 = y.y, m22 = z.z, trace = m00 + m11 + m22;
    Quat q;
    // In each branch s is four times the component being solved for, so the divisor stays well
    // away from zero. For half a turn about x the diagonal is 1, -1, -1 and the trace -1; the
    // second branch gets s = 4 and x = 1, where the first would have divided by zero.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1) * 2;
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
        q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
        q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
        q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
    }
    return normalize(q);
}

// The bottom row is taken to be 0, 0, 0, 1, so there is no division by w.
Vec3 Mat4::point(Vec3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

Vec3 Mat4::direction(Vec3 d) const {
    return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z, at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
            at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            // Both matrices are read by row and column through at(), which hides the column-major
            // storage; the result applies `b` first, then `a`.
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Mat4 trs(Vec3 t, Quat r, Vec3 s) {
    const Vec3 x = r * Vec3{1, 0, 0} * s.x, y = r * Vec3{0, 1, 0} * s.y, z = r * Vec3{0, 0, 1} * s.z;
    Mat4 m;
    // The list runs column by column: the three scaled and turned axes, then the translation. A
    // point is therefore scaled first, then rotated, then moved.
    m.m = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
    return m;
}

Mat4 rigid_inverse(const Mat4& a) {
    Mat4 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r.at(row, col) = a.at(col, row);
    // The inverse move is the old one turned by the transposed rotation and negated, so this loop
    // needs the rotation part written above. The bottom row keeps the identity's values from the
    // default Mat4.
    for (int row = 0; row < 3; ++row)
        r.at(row, 3) = -(r.at(row, 0) * a.at(0, 3) + r.at(row, 1) * a.at(1, 3) + r.at(row, 2) * a.at(2, 3));
    return r;
}

Weights blend(uint8_t a, uint8_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // The ends and equal joints collapse to a single joint, so no joint is listed twice and none
    // is blended in with zero weight. Between them, blend(3, 5, 0.25) gives joint 3 a weight of
    // 0.75 and joint 5 a weight of 0.25.
    if (a == b || t <= 0) return on(a);
    if (t >= 1) return on(b);
    return {{a, b, 0, 0}, {1 - t, t, 0, 0}};
}

// Finds the primitive of a slot or creates it. Creating one can move the others in the vector, so
// a returned reference holds only until the next new slot.
Primitive& MeshBuilder::slot(int material) {
    for (Primitive& p : mesh_.primitives)
        if (p.material == material) return p;
    // Kept in slot order, so a mesh's primitives read the same way in every file.
    auto at = std::find_if(mesh_.primitives.begin(), mesh_.primitives.end(),
                           [&](const Primitive& p) { return p.material > material; });
    return *mesh_.primitives.insert(at, Primitive{material, {}, {}});
}

// The normal is turned but not moved, and brought to unit length, so callers may pass one of any
// length but zero.
uint32_t MeshBuilder::vertex(int material, Vec3 p, Vec3 n, Vec2 uv) {
    Primitive& prim = slot(material);
    prim.vertices.push_back({frame.point(p), normalize(frame.direction(n)), uv, skin});
    return static_cast<uint32_t>(prim.vertices.size() - 1);
}

void MeshBuilder::triangle(int material, uint32_t a, uint32_t b, uint32_t c) {
    Primitive& prim = slot(material);
    const Vertex &va = prim.vertices[a], &vb = prim.vertices[b], &vc = prim.vertices[c];
    // The cross product is twice the triangle's area along its facing direction, taken from
    // positions already in the mesh's space, just like the stored normals it is compared with
    // below.
    const Vec3 g = cross(vb.position - va.position, vc.position - va.position);
    // Shapes rely on this where a ring shrinks to a point on the axis: half of each four-cornered
    // patch there has no area.
    if (length(g) < 1e-10f) return;
    if (dot(g, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
    prim.indices.insert(prim.indices.end(), {a, b, c});
}

void MeshBuilder::quad(int material, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    const Vec3 corners[] = {a, b, c, d};
    // Adding the normals of both halves, abc and cda, still gives a direction when one half has no
    // area, and a fair average when the corners are not quite flat. The order of the corners
    // decides which side faces out.
    polygon(material, corners, cross(b - a, c - a) + cross(d - c, a - c));
}

void MeshBuilder::polygon(int material, std::span<const Vec3> corners, Vec3 normal) {
    const size_t n = corners.size();
    if (n < 3) return;
    normal = normalize(normal);
    // A basis in the polygon's plane, turning counter-clockwise about the normal.
    const Vec3 u = normalize(std::fabs(normal.y) < 0.9f ? cross({0, 1, 0}, normal) : cross({1, 0, 0}, normal));
    const Vec3 v = cross(normal, u);
    std::vector<Vec2> flat(n);
    float area = 0;
    for (size_t i = 0; i < n; ++i) flat[i] = {dot(corners[i], u), dot(corners[i], v)};
    for (size_t i = 0; i < n; ++i) {
        const Vec2 p = flat[i], q = flat[(i + 1) % n];
        // Twice the signed area: positive when the corners run counter-clockwise about the normal,
        // negative when they run clockwise.
        area += p.x * q.y - q.x * p.y;
    }
    std::vector<uint32_t> ring(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3 c = corners[i];
        // Texture coordinates are the corner's distances along u and v, so they are in the frame's
        // units and not limited to 0..1.
        ring[i] = vertex(material, c, normal, {dot(c, u), dot(c, v)});
    }
    std::vector<size_t> left(n);
    // The ear test below expects counter-clockwise corners, so a clockwise ring is walked
    // backwards. The vertices themselves keep the caller's order.
    for (size_t i = 0; i < n; ++i) left[i] = area >= 0 ? i : n - 1 - i;
    // Twice the signed area of a triangle of corners: above zero when the path a, b, c bends to
    // the left.
    auto turn = [&](size_t a, size_t b, size_t c) {
        return (flat[b].x - flat[a].x) * (flat[c].y - flat[a].y) - (flat[b].y - flat[a].y) * (flat[c].x - flat[a].x);
    };
    // Ear clipping: cut off a convex corner whose triangle holds no other corner.
    while (left.size() > 3) {
        bool cut = false;
        for (size_t k = 0; k < left.size() && !cut; ++k) {
            const size_t a = left[(k + left.size() - 1) % left.size()], b = left[k], c = left[(k + 1) % left.size()];
            // A hollow or straight corner can't be an ear; it may become one, or serve as a
            // neighbour, after others are cut.
            if (turn(a, b, c) <= 1e-12f) continue;
            bool empty = true;
            for (size_t other : left) {
                if (other == a || other == b || other == c) continue;
                // A corner lying exactly on an edge counts as inside too, so no cut runs through
                // it.
                if (turn(a, b, other) >= 0 && turn(b, c, other) >= 0 && turn(c, a, other) >= 0) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            triangle(material, ring[a], ring[b], ring[c]);
            left.erase(left.begin() + static_cast<long>(k));
            cut = true;
        }
        if (!cut) break;  // not a simple polygon: leave the rest open rather than cross over
    }
    if (left.size() == 3) triangle(material, ring[left[0]], ring[left[1]], ring[left[2]]);
}

void MeshBuilder::box(int material, Vec3 centre, Vec3 size) { box(material, at(centre), size); }

void MeshBuilder::box(int material, const Frame& where, Vec3 size) {
    const Vec3 h = size * 0.5f;
    const Vec3 axes[3] = {where.direction({1, 0, 0}) * h.x, where.direction({0, 1, 0}) * h.y,
                          where.direction({0, 0, 1}) * h.z};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {1.0f, -1.0f}) {
            // The index arithmetic picks the other two axes, so for y (1) the face is spanned by z
            // (2) and x (0). On the negative sides the corners run the other way about `n`, which
            // polygon sorts out. Each face gets its own four vertices, which keeps the edges
            // crisp.
            const Vec3 n = axes[axis] * side, a = axes[(axis + 1) % 3], b = axes[(axis + 2) % 3];
            const Vec3 c = where.origin + n;
            const Vec3 corners[] = {c - a - b, c + a - b, c + a + b, c - a + b};
            polygon(material, corners, n);
        }
}

// Each step of the profile makes two rings of segments + 1 vertices. The last vertex of a ring
// repeats the first one's place so that the texture can run from 0 to 1 without jumping back.
// `turn` shifts the starting angle: four segments with pi / 4 give a square post whose sides face
// along x and z.
void MeshBuilder::lathe(int material, std::span<const Vec2> profile, int segments, float turn) {
    float along = 0;
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        const Vec2 p = profile[i], q = profile[i + 1];
        const float dr = q.x - p.x, dy = q.y - p.y, len = std::sqrt(dr * dr + dy * dy);
        // Steps without length have no normal, and steps along the axis have no surface; neither
        // adds to `along`.
        if (len <= 0 || (p.x <= 0 && q.x <= 0)) continue;
        // A wall going straight up from (1, 0) to (1, 2) has dr = 0 and dy = 2, so its normal
        // points outward (1, 0). A step outward along the bottom gives (0, -1), facing down.
        const float nr = dy / len, ny = -dr / len;  // the visible side: right of the way the profile goes
        uint32_t first[2] = {};
        for (int side = 0; side < 2; ++side) {
            const Vec2 at_ring = side ? q : p;
            for (int k = 0; k <= segments; ++k) {
                const float a = turn + 2 * pi * static_cast<float>(k) / static_cast<float>(segments);
                const float ca = std::cos(a), sa = std::sin(a);
                const uint32_t index = vertex(material, {at_ring.x * ca, at_ring.y, at_ring.x * sa},
                                              {nr * ca, ny, nr * sa},
                                              {static_cast<float>(k) / static_cast<float>(segments), along + (side ? len : 0)});
                if (k == 0) first[side] = index;
            }
        }
        along += len;
        for (uint32_t k = 0; k < static_cast<uint32_t>(segments); ++k) {
            const uint32_t a = first[0] + k, b = first[0] + k + 1, c = first[1] + k + 1, d = first[1] + k;
            triangle(material, a, b, c);
            triangle(material, a, c, d);
        }
    }
}

void MeshBuilder::cylinder(int material, float r0, float r1, float y0, float y1, int segments, bool caps) {
    if (caps) {
        // The added points on the axis turn the ends into flat discs, each with its own normals.
        // With a radius of 0 the disc's step has no length and lathe skips it, leaving a cone.
        const Vec2 profile[] = {{0, y0}, {r0, y0}, {r1, y1}, {0, y1}};
        lathe(material, profile, segments);
    } else {
        const Vec2 profile[] = {{r0, y0}, {r1, y1}};
        lathe(material, profile, segments);
    }
}

void MeshBuilder::rod(int material, Vec3 a, Vec3 b, float radius, int segments, bool caps) {
    const Frame saved = frame;
    // Multiplying by the saved frame keeps `a` and `b` in the caller's space, with the new y axis
    // running from `a` to `b`. The frame must be put back afterwards, or later pieces would follow
    // the rod.
    frame = saved * at(a, shortest_arc({0, 1, 0}, b - a));
    cylinder(material, radius, radius, 0, length(b - a), segments, caps);
    frame = saved;
}

void MeshBuilder::extrude(int material, std::span<const Vec2> outline, float z_front, float z_back) {
    const size_t n = outline.size();
    if (n < 3) return;
    std::vector<Vec3> front(n), back(n);
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        front[i] = {outline[i].x, outline[i].y, z_front};
        back[i] = {outline[i].x, outline[i].y, z_back};
        const Vec2 p = outline[i], q = outline[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
    }
    polygon(material, front, {0, 0, -1});
    polygon(material, back, {0, 0, 1});
    // Sides: smooth across gentle bends of the outline, crisp at corners.
    auto edge_normal = [&](size_t i) {
        const Vec2 p = outline[i], q = outline[(i + 1) % n];
        const Vec3 d = normalize(Vec3{q.x - p.x, q.y - p.y, 0});
        // Outward is to the right of an edge on a counter-clockwise outline and to the left on a
        // clockwise one, so either order works.
        return area >= 0 ? Vec3{d.y, -d.x, 0} : Vec3{-d.y, d.x, 0};
    };
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const Vec3 en = edge_normal(i), before = edge_normal((i + n - 1) % n), after = edge_normal(j);
        // 0.85 is the cosine of about 32 degrees. Below that bend both edges arrive at the same
        // averaged normal for their shared corner, though each has its own vertices, and the light
        // runs smoothly across.
        const Vec3 ni = dot(en, before) > 0.85f ? normalize(en + before) : en;
        const Vec3 nj = dot(en, after) > 0.85f ? normalize(en + after) : en;
        const uint32_t a = vertex(material, front[i], ni), b = vertex(material, front[j], nj),
                       c = vertex(material, back[j], nj), d = vertex(material, back[i], ni);
        triangle(material, a, b, c);
        triangle(material, a, c, d);
    }
}

void MeshBuilder::sphere(int material, Vec3 centre, Vec3 radii, int segments, int rings) {
    const auto row = static_cast<uint32_t>(segments + 1);
    uint32_t first = 0;
    for (int r = 0; r <= rings; ++r) {
        const float lat = -pi / 2 + pi * static_cast<float>(r) / static_cast<float>(rings);
        for (int k = 0; k <= segments; ++k) {
            const float lon = 2 * pi * static_cast<float>(k) / static_cast<float>(segments);
            const Vec3 unit{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            const Vec3 p{unit.x * radii.x, unit.y * radii.y, unit.z * radii.z};
            // Dividing by the radii, where the position multiplies by them, keeps the normal
            // square to a stretched surface. No radius may be zero.
            const Vec3 n = normalize(Vec3{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z});
            const uint32_t index = vertex(material, centre + p, n,
                                          {static_cast<float>(k) / static_cast<float>(segments),
                                           static_cast<float>(r) / static_cast<float>(rings)});
            // The slot may already hold other pieces, so the grid's indices start from here.
            if (r == 0 && k == 0) first = index;
        }
    }
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t k = 0; k < static_cast<uint32_t>(segments); ++k) {
            // With 8 segments a row holds 9 vertices, so a + 9 is the same column one ring higher.
            const uint32_t a = first + r * row + k;
            triangle(material, a, a + 1, a + row + 1);
            triangle(material, a, a + row + 1, a + row);
        }
}

std::vector<Vec2> smooth_outline(std::span<const Vec2> points, int steps) {
    std::vector<Vec2> out;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec2 p0 = points[(i + n - 1) % n], p1 = points[i], p2 = points[(i + 1) % n], p3 = points[(i + 2) % n];
        // The end of a span is left out because it is the next span's start, so the result has
        // points.size() * steps points without repeats.
        for (int s = 0; s < steps; ++s) {
            const float t = static_cast<float>(s) / static_cast<float>(steps), t2 = t * t, t3 = t2 * t;
            auto f = [&](float a, float b, float c, float d) {
                // At t = 0 this is exactly `b`, so the curve passes through the given points.
                // Between them it can bulge: 0, 1, 1, 0 gives 1.125 at t = 0.5.
                return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
            };
            out.push_back({f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    return out;
}

}  // namespace mdl
