#pragma once

// The browser's pointer as the game's one finger: the first touch on the canvas plays (further
// fingers are ignored until it lifts), and the left mouse button plays when no finger is down.
// Positions arrive in CSS pixels from the canvas's top-left corner and go to the input service
// in canvas pixels from the bottom-left.

#include <string>

#include "engine/core/math.h"

namespace engine {
class Input;
}

namespace web {

struct CanvasSize {
    double cssWidth = 0, cssHeight = 0;   // CSS pixels
    int pixelWidth = 0, pixelHeight = 0;  // drawing buffer
};

// CSS pixels from the top-left to canvas pixels from the bottom-left.
engine::Vector2 CssToScreen(double x, double y, const CanvasSize& size);

class WebPointer {
public:
    void TouchStart(engine::Input& input, long id, double x, double y, const CanvasSize& size);
    void TouchMove(engine::Input& input, long id, double x, double y, const CanvasSize& size);
    // A lifted or cancelled touch.
    void TouchEnd(engine::Input& input, long id, double x, double y, const CanvasSize& size);

    void MouseDown(engine::Input& input, double x, double y, const CanvasSize& size);
    void MouseMove(engine::Input& input, double x, double y, const CanvasSize& size);
    void MouseUp(engine::Input& input, double x, double y, const CanvasSize& size);

    // The drawing size changed (the render scale stepped, the page was resized): a held
    // pointer goes to where it now is in the new pixels, without waiting for it to move.
    void Remap(engine::Input& input, const CanvasSize& size);

    bool down() const { return finger_ || mouse_; }

private:
    void Held(double x, double y) { heldX_ = x, heldY_ = y; }

    double heldX_ = 0, heldY_ = 0;  // the held pointer's last position, CSS pixels
    bool finger_ = false;
    long fingerId_ = 0;
    bool mouse_ = false;
};

// The browser's KeyboardEvent.key as the engine names keys ("W", "Space", "Return"); empty for
// keys the game has no name for.
std::string KeyName(const std::string& domKey);

}  // namespace web
