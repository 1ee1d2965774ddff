#include "engine/core/random.h"

#include <random>

namespace engine {

namespace {
std::mt19937& Stream() {
    static std::mt19937 stream(5489u);
    return stream;
}
// 2^24 steps keep every step exactly representable in a float, ends included.
constexpr uint32_t kSteps = 1u << 24;

// A uniform integer in [0, range) for range > 0. The engine's output is the same in every
// standard library, its distributions are not: this is the mapping of the one the window build
// has always used (multiply and shift, redrawing the few biased results), written out so the web
// build draws the same numbers.
uint32_t Below(uint32_t range) {
    uint64_t product = uint64_t{static_cast<uint32_t>(Stream()())} * range;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < range) {
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            product = uint64_t{static_cast<uint32_t>(Stream()())} * range;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32);
}
}  // namespace

void Random::InitState(uint32_t seed) {
    Stream().seed(seed);
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const auto range = static_cast<uint32_t>(int64_t{maxExclusive} - minInclusive);
    return static_cast<int>(int64_t{minInclusive} + Below(range));
}

float Random::value() {
    return static_cast<float>(Below(kSteps + 1)) / static_cast<float>(kSteps);
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace engine
