#pragma once

#include <cmath>

#include "engine/core/math.h"

namespace engine::tween {

// q applied `k` times (k may be fractional): the same axis, k times the angle.
inline Quaternion Power(Quaternion q, float k) {
    q = q.normalized();
    if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
    float halfAngle = std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f));
    float s = std::sin(halfAngle);
    if (s < 1e-6f) return Quaternion::identity();
    Vector3 axis{q.x / s, q.y / s, q.z / s};
    return Quaternion::AngleAxis(2.0f * halfAngle * Mathf::Rad2Deg * k, axis);
}

}  // namespace engine::tween
