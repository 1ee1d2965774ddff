/*
 * Turns browser touch and mouse events into one press, drag and release stream for the input
 * service, and browser key names into the engine's. A press is taken only when nothing is held,
 * and later events must come from the pointer that made it. The last CSS position is kept so that
 * a resize can place the held pointer again.
 */
#include "app/web/web_pointer.h"

#include <cctype>

#include "engine/input/input.h"

namespace web {

// With a canvas of 400x800 CSS pixels and a buffer of 800x1600, the point (100, 200) becomes (200,
// 1200). A side with no CSS size yet uses a scale of 1, which avoids dividing by zero.
engine::Vector2 CssToScreen(double x, double y, const CanvasSize& size) {
    const double sx = size.cssWidth > 0 ? size.pixelWidth / size.cssWidth : 1.0;
    const double sy = size.cssHeight > 0 ? size.pixelHeight / size.cssHeight : 1.0;
    return {static_cast<float>(x * sx), static_cast<float>(size.pixelHeight - y * sy)};
}

void WebPointer::TouchStart(engine::Input& input, long id, double x, double y,
                            const CanvasSize& size) {
    if (finger_ || mouse_) return;  // one finger plays
    finger_ = true;
    fingerId_ = id;
    Held(x, y);
    input.QueuePress(CssToScreen(x, y, size));
}

void WebPointer::TouchMove(engine::Input& input, long id, double x, double y,
                           const CanvasSize& size) {
    // The id outlives its touch, so finger_ is tested too. A second finger that stays down after
    // the first lifts does not take over; it has to touch again.
    if (!finger_ || id != fingerId_) return;
    Held(x, y);
    input.QueueDrag(CssToScreen(x, y, size));
}

void WebPointer::TouchEnd(engine::Input& input, long id, double x, double y,
                          const CanvasSize& size) {
    if (!finger_ || id != fingerId_) return;
    finger_ = false;
    input.QueueRelease(CssToScreen(x, y, size));
}

void WebPointer::MouseDown(engine::Input& input, double x, double y, const CanvasSize& size) {
    if (finger_ || mouse_) return;
    mouse_ = true;
    Held(x, y);
    input.QueuePress(CssToScreen(x, y, size));
}

void WebPointer::MouseMove(engine::Input& input, double x, double y, const CanvasSize& size) {
    if (!mouse_) return;
    Held(x, y);
    input.QueueDrag(CssToScreen(x, y, size));
}

void WebPointer::MouseUp(engine::Input& input, double x, double y, const CanvasSize& size) {
    if (!mouse_) return;
    mouse_ = false;
    input.QueueRelease(CssToScreen(x, y, size));
}

void WebPointer::Remap(engine::Input& input, const CanvasSize& size) {
    if (down()) input.QueueDrag(CssToScreen(heldX_, heldY_, size));
}

std::string KeyName(const std::string& k) {
    if (k.size() == 1) {
        // std::isalnum and std::toupper need a non-negative value, and plain char may be signed.
        // Both "w" and "W" give "W", so Shift does not change the name.
        const unsigned char c = static_cast<unsigned char>(k[0]);
        if (c == ' ') return "Space";
        if (std::isalnum(c)) return std::string(1, static_cast<char>(std::toupper(c)));
        return {};
    }
    if (k == "Enter") return "Return";
    if (k == "Escape") return "Escape";
    if (k == "Backspace") return "Backspace";
    if (k == "Tab") return "Tab";
    if (k == "ArrowLeft") return "Left";
    if (k == "ArrowRight") return "Right";
    if (k == "ArrowUp") return "Up";
    if (k == "ArrowDown") return "Down";
    return {};
}

}  // namespace web
