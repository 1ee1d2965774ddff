#pragma once

#include <cstdint>

namespace engine::tween {

// How a tween plays its loops after the first. Values are what level data stores.
enum class LoopMode : int32_t {
    Restart = 0,      // each loop starts again from the start value
    Yoyo = 1,         // every second loop plays backwards
    Incremental = 2,  // each loop continues from where the last one ended
};

}  // namespace engine::tween
