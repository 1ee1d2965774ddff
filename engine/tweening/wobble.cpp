/*
 * Builds the offsets of punches and shakes and samples them by normalised time. A punch is stored
 * as its parameters and worked out as a damped sine at each sample. A shake draws its random
 * directions once, when built, into a list of keys, so sampling the same object again at the same
 * time gives the same offset.
 */
#include "engine/tweening/wobble.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"

namespace engine::tween {

namespace {

Vector2 Scale(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}
Vector3 Scale(Vector3 a, Vector3 b) {
    return Vector3::Scale(a, b);
}

Vector2 RandomDirection(Vector2) {
    float angle = Random::Range(0.0f, 360.0f) * Mathf::Deg2Rad;
    return {std::cos(angle), std::sin(angle)};
}
// Picking z evenly and then an angle around the z axis gives equal areas equal chances. The max
// keeps rounding from handing sqrt a negative number.
Vector3 RandomDirection(Vector3) {
    // Uniform on the sphere.
    float z = Random::Range(-1.0f, 1.0f);
    float angle = Random::Range(0.0f, 360.0f) * Mathf::Deg2Rad;
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

// The opposite of `previous`, turned by up to `randomness` degrees.
Vector2 NextDirection(Vector2 previous, float randomness) {
    float angle = Random::Range(-randomness, randomness) * Mathf::Deg2Rad;
    Vector2 back = -previous;
    float c = std::cos(angle), s = std::sin(angle);
    return {back.x * c - back.y * s, back.x * s + back.y * c};
}
Vector3 NextDirection(Vector3 previous, float randomness) {
    Vector3 back = -previous;
    // The turning axis must be at right angles to `back` for the full angle to count. A near-zero
    // cross product means the two vectors were almost parallel, so up is tried next, then right.
    Vector3 side = Vector3::Cross(back, RandomDirection(Vector3{}));
    if (side.sqrMagnitude() < 1e-6f) side = Vector3::Cross(back, Vector3::up());
    if (side.sqrMagnitude() < 1e-6f) side = Vector3::right();
    return Quaternion::AngleAxis(Random::Range(-randomness, randomness), side) * back;
}

}  // namespace

template <class V>
Wobble<V> Wobble<V>::Punch(V punch, int vibrato, float elasticity) {
    Wobble w;
    w.punch_ = punch;
    w.vibrato_ = std::max(1, vibrato);
    w.elasticity_ = Mathf::Clamp01(elasticity);
    return w;
}

template <class V>
Wobble<V> Wobble<V>::Shake(V strength, int vibrato, float randomness, bool fadeOut) {
    Wobble w;
    w.shake_ = true;
    const int count = std::max(1, vibrato);
    w.keys_.reserve(count + 2);
    w.keys_.push_back(V{});
    V direction = RandomDirection(V{});
    for (int i = 0; i < count; ++i) {
        if (i > 0) direction = NextDirection(direction, randomness);
        // With vibrato 4 and fadeOut the sizes are 1, 0.75, 0.5 and 0.25; the zero key pushed
        // after the loop ends the motion.
        float size = fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(count) : 1.0f;
        w.keys_.push_back(Scale(direction, strength) * size);
    }
    w.keys_.push_back(V{});
    return w;
}

template <class V>
V Wobble<V>::At(float t) const {
    t = Mathf::Clamp01(t);
    if (!shake_) {
        float wave = std::sin(2.0f * Mathf::PI * static_cast<float>(vibrato_) * t);
        if (wave < 0.0f) wave *= elasticity_;
        return punch_ * (wave * (1.0f - t));
    }
    const float scaled = t * static_cast<float>(keys_.size() - 1);
    // At t = 1 `scaled` is the last index, so the cap keeps i + 1 in range and u becomes 1.
    const size_t i = std::min(static_cast<size_t>(scaled), keys_.size() - 2);
    const float u = scaled - static_cast<float>(i);
    return keys_[i] + (keys_[i + 1] - keys_[i]) * u;
}

template class Wobble<Vector2>;
template class Wobble<Vector3>;

}  // namespace engine::tween
