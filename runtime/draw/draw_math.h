// Matrices for the drawing: column-major 4x4 as OpenGL takes them.
#pragma once

#include "runtime/base/math.h"

namespace rt::draw {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // m[column * 4 + row]

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    Vec3 transform_point(Vec3 p) const;
};

/// Upper 3x3 for normals, column-major.
struct Mat3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

/// Translation, rotation, scale: the object's local-to-world matrix.
Mat4 trs(Vec3 t, Quat r, Vec3 s);
/// Normals of a trs(...) matrix: rotation times the inverse scale (zero scales give zero).
Mat3 normal_matrix(Quat r, Vec3 s);
/// Normals of any affine matrix: the inverse transpose of its upper 3x3, up to a positive factor
/// (the shader normalises them).
Mat3 normal_matrix(const Mat4& m);
/// Element-wise blend of two matrices: close to the pose between two near frames of a clip.
Mat4 blend(const Mat4& a, const Mat4& b, float t);
/// World to OpenGL view space for an eye at `eye` turned by `rot`. The world's forward (+z) maps
/// to the view's -z and its right (+x) to the view's +x, so the view looks as the object does.
Mat4 view_matrix(Vec3 eye, Quat rot);
Mat4 perspective(float vertical_fov_radians, float aspect, float near_plane, float far_plane);
/// A view whose edges are given by the tangents of their angles from straight ahead (left and
/// down negative), as a headset's eye has it: lopsided where the eye's view is.
Mat4 frustum(float tan_left, float tan_right, float tan_up, float tan_down, float near_plane, float far_plane);

}  // namespace rt::draw
