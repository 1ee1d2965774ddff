/*
 * Drains SDL's event queue and turns mouse, touch and key events into presses, drags, releases and
 * keys queued on the world's Input service. Between events Handle remembers which source holds the
 * pointer and its last place in window units. At most one of held_ and fingerDown_ is set at a
 * time, so mouse and touch gestures do not interleave.
 */
#include "engine/window/input_feed.h"

#include "engine/window/sdl_library.h"

#include "engine/input/input.h"
#include "engine/ui/screen.h"

namespace engine::window {

// Scales by pixels per window unit, then flips y. A 540 x 960 window showing 1080 x 1920 pixels
// maps (100, 200) to (200, 1520). A window size of zero falls back to a scale of 1 instead of
// dividing by it.
Vector2 WindowToScreen(float x, float y, int windowW, int windowH, int pixelW, int pixelH) {
    const float sx = windowW > 0 ? static_cast<float>(pixelW) / windowW : 1.0f;
    const float sy = windowH > 0 ? static_cast<float>(pixelH) / windowH : 1.0f;
    return {x * sx, static_cast<float>(pixelH) - y * sy};
}

bool SdlInputFeed::Pump(World& world, const GlWindow& window) {
    SDL_Event e;
    while (Sdl().SDL_PollEvent(&e)) Handle(e, world, window);
    // The queue is emptied even after a quit event, and quit_ stays set, so later calls return
    // false too.
    return !quit_;
}

void SdlInputFeed::Handle(const SDL_Event& e, World& world, const GlWindow& window) {
    Input& input = world.Service<Input>();
    const int ww = window.windowWidth(), wh = window.windowHeight();
    const int pw = window.pixelWidth(), ph = window.pixelHeight();
    auto toScreen = [&](float x, float y) { return WindowToScreen(x, y, ww, wh, pw, ph); };
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_KEYDOWN:
            if (e.key.repeat) break;
            // No break here: Escape is also queued as an ordinary key.
            if (e.key.keysym.sym == SDLK_ESCAPE) quit_ = true;
            input.QueueKey(Sdl().SDL_GetKeyName(e.key.keysym.sym));
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Touches also arrive as mouse events; the finger events below handle them.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (fingerDown_) break;
            held_ = true;
            pointer_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            input.QueuePress(toScreen(pointer_.x, pointer_.y));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !held_) break;
            pointer_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            input.QueueDrag(toScreen(pointer_.x, pointer_.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            // Drops the release of a press that was ignored while a finger was down, so Input gets
            // no unmatched release.
            if (!held_) break;
            held_ = false;
            input.QueueRelease(
                toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_FINGERDOWN:
            if (fingerDown_ || held_) break;  // one finger plays
            fingerDown_ = true;
            finger_ = e.tfinger.fingerId;
            // SDL gives finger positions as fractions of the window: 0.5 across 540 units is 270.
            // Storing window units lets a resize convert the same place again.
            pointer_ = {e.tfinger.x * ww, e.tfinger.y * wh};
            input.QueuePress(toScreen(pointer_.x, pointer_.y));
            break;
        case SDL_FINGERMOTION:
            if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
            pointer_ = {e.tfinger.x * ww, e.tfinger.y * wh};
            input.QueueDrag(toScreen(pointer_.x, pointer_.y));
            break;
        case SDL_FINGERUP:
            // Other fingers' events are ignored until the tracked one lifts.
            if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
            fingerDown_ = false;
            input.QueueRelease(toScreen(e.tfinger.x * ww, e.tfinger.y * wh));
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED || pw <= 0 || ph <= 0) break;
            world.Service<Screen>().SetSize(pw, ph);
            // A held button or finger that has not moved yet stands elsewhere in the new pixels.
            if (held_ || fingerDown_) input.QueueDrag(toScreen(pointer_.x, pointer_.y));
            break;
        default:
            break;
    }
}

}  // namespace engine::window
