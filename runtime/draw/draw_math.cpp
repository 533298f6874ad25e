/*
 * Builds the column-major matrices that take a point from an object's local space to the world,
 * then to the eye and to clip space. Points are column vectors, so a product applies its
 * right-hand factor first: projection * view * model. A Mat4 starts as the identity, and the
 * builders write just the entries that differ from it. Both projections map depth to OpenGL's -1
 * to 1 range and put -z into w.
 */
#include "runtime/draw/draw_math.h"

#include <cmath>

namespace rt::draw {

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

// Leaves out the bottom row and any division by w, so the result is right for affine matrices but
// not for a projection.
Vec3 Mat4::transform_point(Vec3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

// The columns are the rotated axes, each stretched by its own scale, and then the translation; the
// bottom row stays 0, 0, 0, 1 from the identity.
Mat4 trs(Vec3 t, Quat r, Vec3 s) {
    const Vec3 x = r * Vec3{1, 0, 0} * s.x, y = r * Vec3{0, 1, 0} * s.y, z = r * Vec3{0, 0, 1} * s.z;
    Mat4 m;
    m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z;
    m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z;
    m.m[8] = z.x, m.m[9] = z.y, m.m[10] = z.z;
    m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
    return m;
}

// Normals shrink where the surface stretches: a scale of 2 along x gives 0.5 here.
Mat3 normal_matrix(Quat r, Vec3 s) {
    auto inv = [](float v) { return v != 0 ? 1 / v : 0.0f; };
    const Vec3 x = r * Vec3{1, 0, 0} * inv(s.x), y = r * Vec3{0, 1, 0} * inv(s.y), z = r * Vec3{0, 0, 1} * inv(s.z);
    return {{x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z}};
}

// Works without dividing, so a flattened matrix with determinant 0 still gives finite values. A
// scale of (2, 1, 1) gives the diagonal 1, 2, 2, which is the inverse 0.5, 1, 1 times the
// determinant 2.
Mat3 normal_matrix(const Mat4& m) {
    // The cofactor matrix is the determinant times the inverse transpose; its sign is put back
    // so that a mirroring matrix still turns normals outwards.
    const float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
    const float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
    const float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float c10 = c * h - b * i, c11 = a * i - c * g, c12 = b * g - a * h;
    const float c20 = b * f - c * e, c21 = c * d - a * f, c22 = a * e - b * d;
    const float s = a * c00 + b * c01 + c * c02 < 0 ? -1.0f : 1.0f;
    // Column-major: column j holds row j of the cofactor matrix transposed, i.e. its column j.
    return {{s * c00, s * c10, s * c20, s * c01, s * c11, s * c21, s * c02, s * c12, s * c22}};
}

// t is not clamped. Rotations far apart lose length: halfway between two axes at right angles the
// blended axis is only about 0.71 long.
Mat4 blend(const Mat4& a, const Mat4& b, float t) {
    Mat4 r;
    for (int k = 0; k < 16; ++k) r.m[k] = a.m[k] + (b.m[k] - a.m[k]) * t;
    return r;
}

// Expects a unit quaternion, since the rows serve as the inverse rotation. Negating only the
// forward row makes the determinant -1, so triangle winding appears reversed in view space.
Mat4 view_matrix(Vec3 eye, Quat rot) {
    const Vec3 right = rot * Vec3{1, 0, 0}, up = rot * Vec3{0, 1, 0}, fwd = rot * Vec3{0, 0, 1};
    Mat4 v;
    const Vec3 rows[3] = {right, up, -fwd};
    for (int i = 0; i < 3; ++i) {
        v.at(i, 0) = rows[i].x;
        v.at(i, 1) = rows[i].y;
        v.at(i, 2) = rows[i].z;
        // Moves the eye to the origin. With no rotation and the eye at z = 5, a point at z = 7
        // gets -7 + 5 = -2, two units ahead.
        v.at(i, 3) = -dot(rows[i], eye);
    }
    return v;
}

Mat4 perspective(float fovy, float aspect, float n, float f) {
    const float t = 1 / std::tan(fovy * 0.5f);
    Mat4 p;
    p.at(0, 0) = t / aspect;
    p.at(1, 1) = t;
    // With n = 1 and f = 3 these two entries are -2 and -3: z = -1 gives -1 / 1 = -1 and z = -3
    // gives 3 / 3 = 1. Equal planes would divide by zero.
    p.at(2, 2) = (f + n) / (n - f);
    p.at(2, 3) = 2 * f * n / (n - f);
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

Mat4 frustum(float l, float r, float u, float d, float n, float f) {
    Mat4 p;
    p.at(0, 0) = 2 / (r - l);
    // Shifts a lopsided view so that its edges land on -1 and 1. For l = -1 and r = 0.5 the scale
    // is 1.333 and this is -0.333; the right edge at z = -1 becomes 0.667 + 0.333 = 1.
    p.at(0, 2) = (r + l) / (r - l);
    p.at(1, 1) = 2 / (u - d);
    p.at(1, 2) = (u + d) / (u - d);
    p.at(2, 2) = (f + n) / (n - f);
    p.at(2, 3) = 2 * f * n / (n - f);
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

}  // namespace rt::draw
