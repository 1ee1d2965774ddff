#pragma once

// The screen the game draws to: its size in pixels and the safe area (the part not covered by
// notches and rounded corners). The window front end sets them; headless they default to a
// portrait phone and tests set what they need.

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace engine {

// A rectangle in pixels or canvas units, from its bottom-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vector2 p) const {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
    constexpr bool operator==(const Rect&) const = default;
};

class Screen : public WorldService {
public:
    static constexpr int kDefaultWidth = 1080;
    static constexpr int kDefaultHeight = 1920;

    explicit Screen(World& world) : WorldService(world) {}

    int width() const { return width_; }
    int height() const { return height_; }
    Rect safeArea() const { return safeArea_; }

    // Sets the size and resets the safe area to the whole screen. Throws InvalidOperationError
    // for a size below one pixel.
    void SetSize(int width, int height);
    // Throws InvalidOperationError for an area that is empty or leaves the screen.
    void SetSafeArea(Rect area);

private:
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    Rect safeArea_{0, 0, static_cast<float>(kDefaultWidth), static_cast<float>(kDefaultHeight)};
};

}  // namespace engine
