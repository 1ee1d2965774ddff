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
}  // namespace

void Random::InitState(uint32_t seed) {
    Stream().seed(seed);
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int64_t> d(minInclusive, int64_t{maxExclusive} - 1);
    return static_cast<int>(d(Stream()));
}

float Random::value() {
    std::uniform_int_distribution<uint32_t> d(0, kSteps);
    return static_cast<float>(d(Stream())) / static_cast<float>(kSteps);
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace engine
