#pragma once

// Feeds the engine from SDL's events: the left mouse button or the first finger is the
// game's pointer (press, drag, release), keys go by SDL's key names ("W", "U", "Space"), and a
// change of window size resizes the screen and moves a held pointer to its new pixels. Escape or
// closing the window asks to quit.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "engine/window/window.h"

union SDL_Event;

namespace engine::window {

// Window coordinates (from the top-left, in window units) to screen pixels from the
// bottom-left, for a window of windowW x windowH units showing pixelW x pixelH pixels.
Vector2 WindowToScreen(float x, float y, int windowW, int windowH, int pixelW, int pixelH);

class SdlInputFeed {
public:
    // Handles every pending event. Returns false once quitting was asked for.
    bool Pump(World& world, const GlWindow& window);
    // One event (exposed for tests that make their own events).
    void Handle(const SDL_Event& event, World& world, const GlWindow& window);
    bool quitRequested() const { return quit_; }

private:
    bool held_ = false;
    Vector2 pointer_;  // the held button's or finger's last place, in window units
    bool fingerDown_ = false;
    int64_t finger_ = 0;
    bool quit_ = false;
};

}  // namespace engine::window
