/*
 * Shrinks a one-channel image to its next mip level by averaging four source pixels for each
 * output pixel.
 */
#include "engine/renderer/mip_chain.h"

#include <algorithm>

namespace engine::gfx {

void HalveImage(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out) {
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // The clamp acts only on a side of 1, where both samples fall on row 0; a height of 5
        // reads rows 0 to 3.
        const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const int sum = pixels[y0 * width + x0] + pixels[y0 * width + x1] +
                            pixels[y1 * width + x0] + pixels[y1 * width + x1];
            // Adding 2 rounds halves up: 1, 1, 0, 0 gives (2 + 2) / 4 = 1.
            out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((sum + 2) / 4);
        }
    }
}

}  // namespace engine::gfx
