#pragma once

// 4x4 matrices for drawing, column-major as GL takes them. World axes are the engine's: Y up,
// Z forward, X right (left-handed); view space keeps them, so the camera looks along +Z.

#include <cmath>

#include "engine/core/math.h"

namespace engine::gfx {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // m[column * 4 + row]

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
                r.at(rr, c) = s;
            }
        return r;
    }
    Vector3 TransformPoint(Vector3 p) const {
        float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
        float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
        float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
        float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
        return w != 0 ? Vector3{x / w, y / w, z / w} : Vector3{x, y, z};
    }

    // Translation * rotation * scale.
    static Mat4 TRS(Vector3 t, Quaternion q, Vector3 s) {
        Mat4 r;
        Vector3 ax = q * Vector3{s.x, 0, 0};
        Vector3 ay = q * Vector3{0, s.y, 0};
        Vector3 az = q * Vector3{0, 0, s.z};
        r.at(0, 0) = ax.x, r.at(1, 0) = ax.y, r.at(2, 0) = ax.z;
        r.at(0, 1) = ay.x, r.at(1, 1) = ay.y, r.at(2, 1) = ay.z;
        r.at(0, 2) = az.x, r.at(1, 2) = az.y, r.at(2, 2) = az.z;
        r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
        return r;
    }
    // World to view for a camera at `position` turned by `rotation`.
    static Mat4 View(Vector3 position, Quaternion rotation) {
        Quaternion inv = Quaternion::Inverse(rotation.normalized());
        Mat4 r = TRS({}, inv, Vector3::one());
        Vector3 t = inv * (-position);
        r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
        return r;
    }
    // View z in [nearZ, farZ] to clip depth [-1, 1]; vertical field of view in degrees.
    static Mat4 Perspective(float fovDeg, float aspect, float nearZ, float farZ) {
        Mat4 r;
        const float f = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
        r.at(0, 0) = f / aspect;
        r.at(1, 1) = f;
        r.at(2, 2) = (farZ + nearZ) / (farZ - nearZ);
        r.at(2, 3) = -2.0f * farZ * nearZ / (farZ - nearZ);
        r.at(3, 2) = 1;
        r.at(3, 3) = 0;
        return r;
    }
    // Pixels from the bottom-left corner to clip space.
    static Mat4 Ortho(float width, float height) {
        Mat4 r;
        r.at(0, 0) = 2.0f / width;
        r.at(1, 1) = 2.0f / height;
        r.at(2, 2) = -1;
        r.at(0, 3) = -1;
        r.at(1, 3) = -1;
        return r;
    }
};

// Inverse transpose of the upper 3x3 of a model matrix, column-major.
inline void NormalMatrix(const Mat4& m, float out[9]) {
    const float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
    const float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
    const float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    if (std::fabs(det) < 1e-12f) det = 1e-12f;
    // inverse = adjugate / det = cofactor^T / det; its transpose is cofactor / det.
    const float inv = 1.0f / det;
    const float cof[3][3] = {{A, B, C}, {D, E, F}, {G, H, I}};  // cof[row][col]
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = cof[row][col] * inv;
}

}  // namespace engine::gfx
