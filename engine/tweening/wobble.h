#pragma once

// Offsets of punches and shakes: motions that leave the start value and come back to it.

#include <vector>

#include "engine/core/math.h"

namespace engine::tween {

// Offset from the start value at normalised time t; zero at t = 0 and t = 1.
template <class V>
class Wobble {
public:
    // Springs towards `punch` and swings back and forth `vibrato` times, dying down linearly.
    // With elasticity 1 the swings reach as far behind the start as in front of it; with 0
    // they stay between the start and the punch.
    static Wobble Punch(V punch, int vibrato, float elasticity);
    // Jumps between random offsets within `strength` (per axis), `vibrato` times. Each jump
    // heads back the way it came, turned by up to `randomness` degrees. With fadeOut the
    // offsets shrink over the tween.
    static Wobble Shake(V strength, int vibrato, float randomness, bool fadeOut);

    V At(float t) const;

private:
    bool shake_ = false;
    V punch_{};
    int vibrato_ = 1;
    float elasticity_ = 1;
    std::vector<V> keys_;  // shake offsets at even steps, zero at both ends
};

extern template class Wobble<Vector2>;
extern template class Wobble<Vector3>;

}  // namespace engine::tween
