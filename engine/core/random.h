#pragma once

// Uniform random numbers for game code. One seedable stream per process: the world seeds it so
// headless runs repeat exactly.

#include <cstdint>

namespace engine {

class Random {
public:
    static void InitState(uint32_t seed);
    // Integers in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Floats in [minInclusive, maxInclusive]; both bounds can come up.
    static float Range(float minInclusive, float maxInclusive);
    // A float in [0, 1].
    static float value();
};

}  // namespace engine
