#pragma once

#include <cstdint>

namespace engine {

// The world's clocks, sampled once at the start of each frame.
struct Time {
    float deltaTime = 0;          // scaled seconds since the previous frame
    float unscaledDeltaTime = 0;  // real seconds since the previous frame
    double time = 0;              // game clock: scaled seconds since start
    double unscaledTime = 0;
    float timeScale = 1;  // 0 stops the game clock and every scaled wait
    uint64_t frameCount = 0;
};

}  // namespace engine
