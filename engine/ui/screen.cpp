/*
 * Checks and stores the screen's size and safe area; a rejected call throws before anything is
 * changed.
 */
#include "engine/ui/screen.h"

#include <cmath>
#include <string>

#include "engine/core/error.h"

namespace engine {

void Screen::SetSize(int width, int height) {
    if (width < 1 || height < 1)
        throw InvalidOperationError("screen size " + std::to_string(width) + "x" +
                                    std::to_string(height) + " is not a size in pixels");
    width_ = width;
    height_ = height;
    // The old safe area might not fit the new size, so a custom one must be set after the size.
    safeArea_ = {0, 0, static_cast<float>(width), static_cast<float>(height)};
}

void Screen::SetSafeArea(Rect a) {
    // Comparisons with NaN are false, so the range checks below would let it through.
    const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.width) &&
                        std::isfinite(a.height);
    if (!finite || a.width <= 0 || a.height <= 0 || a.x < 0 || a.y < 0 ||
        a.x + a.width > static_cast<float>(width_) || a.y + a.height > static_cast<float>(height_))
        throw InvalidOperationError("safe area must be a non-empty rectangle inside the screen");
    safeArea_ = a;
}

}  // namespace engine
