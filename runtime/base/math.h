// Small vector, quaternion and colour types shared by every subsystem.
#pragma once

#include <cmath>
#include <cstdint>

namespace rt {

/// a + b held at the limits of int32_t instead of wrapping: counts that are saved or banked
/// (levels, seconds of play) stop at the limit rather than turn negative.
constexpr int32_t add_clamped(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

struct Vec3 {
    float x = 0, y = 0, z = 0;

    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(float s, Vec3 a) { return a * s; }
    friend Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    Vec3& operator-=(Vec3 b) { return *this = *this - b; }
    friend bool operator==(Vec3, Vec3) = default;
};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
/// Unit vector along `a`; the zero vector stays zero.
inline Vec3 normalize(Vec3 a) {
    float l = length(a);
    return l > 0 ? a / l : Vec3{};
}
/// Component-wise product, used for scales.
inline Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

/// Unit quaternion rotation (x, y, z, w); the default is no rotation.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    friend Quat operator*(Quat a, Quat b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend Vec3 operator*(Quat q, Vec3 v) {
        Vec3 u{q.x, q.y, q.z};
        Vec3 t = 2.0f * cross(u, v);
        return v + q.w * t + cross(u, t);
    }
    friend bool operator==(Quat, Quat) = default;
};

inline Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
inline Quat normalize(Quat q) {
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return l > 0 ? Quat{q.x / l, q.y / l, q.z / l, q.w / l} : Quat{};
}
/// Rotation of `radians` about `axis` (need not be unit length).
inline Quat angle_axis(float radians, Vec3 axis) {
    Vec3 a = normalize(axis);
    float s = std::sin(radians * 0.5f);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
}
/// Rotation from Euler angles in degrees, applied z, then x, then y (yaw last), as level
/// designers expect from editors: y turns left-right, x tilts, z rolls.
Quat from_euler_degrees(Vec3 degrees);

/// Rotation whose forward axis (+z) points along `forward`, keeping `up` as close as possible.
Quat look_rotation(Vec3 forward, Vec3 up = {0, 1, 0});

/// RGBA colour in floats, 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color grey() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
};

}  // namespace rt
