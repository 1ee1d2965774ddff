#pragma once

// Mipmap levels of a one-channel 8-bit image made on the CPU: a software GL builds them with a
// shader it first has to compile, which costs more at start-up than the whole font does.

#include <cstdint>
#include <vector>

namespace engine::gfx {

// The next level of a `width` x `height` image: half the size (at least 1), each pixel the
// rounded mean of the 2x2 pixels it covers (an odd last row or column is left out, as a GL
// does; a side of 1 stays 1).
void HalveImage(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out);

}  // namespace engine::gfx
