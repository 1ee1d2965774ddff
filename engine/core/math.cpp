/*
 * Computes the angles and rotations behind Vector3 and Quaternion. The composite rotations reuse
 * the simple ones: Euler multiplies three AngleAxis turns, and RotateTowards measures with Angle,
 * then steps with SlerpUnclamped. A zero axis, direction or quaternion falls back to the identity
 * where one has to be normalized. Angles go in and out in degrees and are radians only inside.
 */
#include "engine/core/math.h"

#include <algorithm>

namespace engine {

float Vector3::Angle(Vector3 a, Vector3 b) {
    float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos returns NaN.
    float c = Mathf::Clamp(Dot(a, b) / denom, -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
}

// The cross product points along the axis of the turn from a to b, so its side of axis gives the
// sign: forward to right about up is +90, right to forward is -90.
float Vector3::SignedAngle(Vector3 a, Vector3 b, Vector3 axis) {
    float angle = Angle(a, b);
    return Dot(axis, Cross(a, b)) < 0.0f ? -angle : angle;
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 normal) {
    float sq = normal.sqrMagnitude();
    if (sq < Mathf::Epsilon) return v;
    // Dividing by the squared length lets normal have any length.
    return v - normal * (Dot(v, normal) / sq);
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0.0f) return identity();
    // A quaternion holds half the turn: 90 degrees about up gives (0, 0.707, 0, 0.707).
    float half = degrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // Applied to a vector: Z first, then X, then Y.
    return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) *
           AngleAxis(zDeg, Vector3::forward());
}

Quaternion Quaternion::normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < Mathf::Epsilon) return identity();
    return {x / m, y / m, z / m, w / m};
}

// Expects a unit quaternion; a scaled one would not keep the vector's length.
Vector3 Quaternion::operator*(Vector3 v) const {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    Vector3 q{x, y, z};
    Vector3 t = Vector3::Cross(q, v) * 2.0f;
    return v + t * w + Vector3::Cross(q, t);
}

Vector3 Quaternion::eulerAngles() const {
    Quaternion q = normalized();
    // Rotation matrix entries needed for the Y * X * Z decomposition.
    float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
    float ex = std::asin(sx);
    float ey, ez;
    // sx is the sine of the X angle. Within about 0.26 degrees of straight up or down, the atan2
    // arguments of this branch shrink towards zero and Y and Z turn about the same line. Euler(90,
    // 30, 10) reads back as about (90, 20, 0).
    if (std::fabs(sx) < 0.99999f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
        float m20 = 2.0f * (q.x * q.z - q.w * q.y);
        ey = std::atan2(-m20, m00);
        ez = 0.0f;
    }
    return {Mathf::Repeat360(ex * Mathf::Rad2Deg), Mathf::Repeat360(ey * Mathf::Rad2Deg),
            Mathf::Repeat360(ez * Mathf::Rad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-10f) {
        // Up and forward are parallel: pick any perpendicular right.
        r = Vector3::Cross(std::fabs(f.x) < 0.9f ? Vector3::right() : Vector3::forward(), f);
        r = Vector3::Cross(f, r);
    }
    r = r.normalized();
    Vector3 u = Vector3::Cross(f, r);
    // Columns of the rotation matrix: r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // In each branch s is four times one quaternion component and the others are divided by it, so
    // choosing by the trace and the largest diagonal entry keeps s well away from zero.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity();
    if (d <= -1.0f + 1e-6f) {
        // For opposite directions the cross product vanishes and any axis at right angles to a
        // will do. The second choice covers an a that lies along X.
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The length of c is the sine and 1 + d is one plus the cosine; their ratio is the tangent of
    // the half angle, so normalizing is all that is left.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // b and -b are the same rotation; flipping the sign takes the shorter way round.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations s would be almost zero, so they are blended linearly and
    // rescaled.
    if (d > 0.9995f) {
        Quaternion r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                     a.w + (b.w - a.w) * t};
        return r.normalized();
    }
    float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1.0f - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = std::fmin(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
    // Differences below about 0.16 degrees read as exactly 0, on which RotateTowards returns the
    // target itself.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and maxDegrees 30, t is 1/3; the cap at 1 prevents overshooting.
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegrees / angle));
}

}  // namespace engine
