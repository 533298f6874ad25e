/*
 * Builds rotations from Euler angles or from a viewing direction, both normalized against rounding
 * drift.
 */
#include "runtime/base/math.h"

namespace rt {

Quat from_euler_degrees(Vec3 degrees) {
    constexpr float to_radians = 3.14159265358979f / 180.0f;
    Quat qx = angle_axis(degrees.x * to_radians, {1, 0, 0});
    Quat qy = angle_axis(degrees.y * to_radians, {0, 1, 0});
    Quat qz = angle_axis(degrees.z * to_radians, {0, 0, 1});
    // The rightmost factor acts on a vector first. Degrees {0, 90, 0} turn +z to +x.
    return normalize(qy * qx * qz);
}

Quat look_rotation(Vec3 forward, Vec3 up) {
    Vec3 f = normalize(forward);
    // A zero direction gives no rotation.
    if (length(f) == 0) return {};
    Vec3 r = cross(up, f);
    if (length(r) < 1e-6f) r = cross(Vec3{1, 0, 0}, f);  // forward parallel to up
    r = normalize(r);
    Vec3 u = cross(f, r);
    // Rotation matrix with columns r, u, f converted to a quaternion.
    float trace = r.x + u.y + f.z;
    Quat q;
    // Each branch divides by a value derived from the largest component, keeping s away from zero.
    // Forward -z has trace -1 and takes the u.y branch: s = 4, q = (0, 1, 0, 0), a half turn about
    // y.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, 0.25f * s};
    } else if (r.x > u.y && r.x > f.z) {
        float s = std::sqrt(1.0f + r.x - u.y - f.z) * 2;
        q = {0.25f * s, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
    } else if (u.y > f.z) {
        float s = std::sqrt(1.0f + u.y - r.x - f.z) * 2;
        q = {(u.x + r.y) / s, 0.25f * s, (f.y + u.z) / s, (f.x - r.z) / s};
    } else {
        float s = std::sqrt(1.0f + f.z - r.x - u.y) * 2;
        q = {(f.x + r.z) / s, (f.y + u.z) / s, 0.25f * s, (r.y - u.x) / s};
    }
    return normalize(q);
}

}  // namespace rt
