/*
 * Small value types passed and returned by copy, resting on the scalar helpers in Mathf. Their
 * operators work component by component, except the two quaternion products, which combine
 * rotations and turn vectors. Interpolation comes in pairs: the plain form limits t to 0..1, the
 * Unclamped form extrapolates beyond the ends. Rotation code expects unit quaternions, and the
 * four-number constructor does not normalize. Equality is exact on floats, so computed scalars are
 * better compared with Approximately.
 */
#pragma once

// Vector, rotation and colour types of the engine. Axes: Y up, Z forward, X right (left-handed).
// A positive angle about an axis turns clockwise when looking along that axis from its tip,
// so a positive turn about Y turns right seen from above.

#include <cmath>
#include <numbers>

namespace engine {

namespace Mathf {
inline constexpr float PI = std::numbers::pi_v<float>;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// Cut-off below which math.cpp treats a squared normal or a quaternion's length as zero;
// Approximately and Vector3::normalized use limits of their own.
inline constexpr float Epsilon = 1e-6f;

// Needs lo <= hi. A NaN fails both comparisons and comes out unchanged.
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
// With t outside 0..1 the result runs past the ends: LerpUnclamped(0, 10, 1.5) is 15.
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// The equality test avoids dividing by zero. The ends may run downwards: InverseLerp(10, 0, 2.5)
// is -7.5 / -10 = 0.75.
inline float InverseLerp(float a, float b, float v) {
    return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}
// Lands exactly on target once it is within reach, instead of stepping back and forth over it:
// from 9 towards 10 by 3 gives 10, from 0 gives 3. A negative maxDelta moves away.
inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Wraps an angle in degrees to [0, 360).
inline float Repeat360(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // Adding 360 to a tiny negative remainder, such as -0.000001, rounds to exactly 360, which
    // this brings back to 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
// Shortest signed difference from a to b in degrees, in (-180, 180].
inline float DeltaAngle(float a, float b) {
    // From 350 to 10, b - a is -340, which wraps to 20; from 10 to 350 it is 340, which becomes
    // -20.
    float d = Repeat360(b - a);
    return d > 180.0f ? d - 360.0f : d;
}
// The tolerance is 1e-5 up to magnitude 1 and grows with the larger value after that: near 1000 it
// is about 0.01.
inline bool Approximately(float a, float b) {
    return std::fabs(a - b) <= 1e-5f * std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
}
}  // namespace Mathf

struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    constexpr bool operator==(const Vector2&) const = default;

    float magnitude() const { return std::sqrt(x * x + y * y); }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
};
inline constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector3&) const = default;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Vectors no longer than 1e-5 become zero, not a unit vector; AngleAxis and LookRotation test
    // for that result to detect a missing direction.
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? *this / m : zero();
    }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Swapping the arguments flips the sign. Cross(up, forward) is right, the order LookRotation
    // uses to build its axes.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        Vector3 d = target - current;
        float m = d.magnitude();
        // The zero test matters when maxDelta is negative: the first comparison fails then, and d
        // / m would be 0 / 0.
        if (m <= maxDelta || m == 0.0f) return target;
        return current + d / m * maxDelta;
    }
    // Unsigned angle in degrees between two directions.
    static float Angle(Vector3 a, Vector3 b);
    // Angle from a to b about axis, signed by the turning direction.
    static float SignedAngle(Vector3 a, Vector3 b, Vector3 axis);
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 normal);
};
inline constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

// A rotation with the vector part in x, y, z and the scalar part in w. The default is the
// identity. q and -q stand for the same rotation, though == tells them apart.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    // Rotation by Euler angles in degrees: about Z first, then X, then Y.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    // Rotation whose forward is `forward` and whose up is as close to `up` as possible.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    // This is the conjugate, which equals the inverse only for a unit quaternion; nothing is
    // divided by the length.
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
    // For unit quaternions this is, up to sign, the cosine of half the angle between them, which
    // Angle and SlerpUnclamped build on.
    static float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b);

    // Euler angles in degrees, each in [0, 360), such that Euler(eulerAngles()) == *this.
    Vector3 eulerAngles() const;
    Quaternion normalized() const;

    // Applies o first and this rotation second, so the order counts: for unit quaternions (a * b)
    // * v equals a * (b * v) up to rounding.
    constexpr Quaternion operator*(Quaternion o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vector3 operator*(Vector3 v) const;
    constexpr bool operator==(const Quaternion&) const = default;
};

// Alpha is treated like the other channels, so white() * 0.5f also halves the alpha. Nothing
// limits channels to 0..1, and the default is opaque black.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr bool operator==(const Color&) const = default;

    static Color LerpUnclamped(Color a, Color b, float t) { return a + (b - a) * t; }
    static Color Lerp(Color a, Color b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
};

}  // namespace engine
