/*
 * Turns the screen's safe area into anchors of a rectangle. Start and Update refit only with
 * keepFitted, while ApplySafeArea can be called at any time, and each fit records the area and
 * screen size it used.
 */
#include "game/ui/safe_area_helper.h"

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/screen.h"

void SafeAreaHelper::Reflect(engine::TypeBuilder<SafeAreaHelper>& t) {
    t.Field("keepFitted", &SafeAreaHelper::keepFitted)
        .Operation("ApplySafeArea", &SafeAreaHelper::ApplySafeArea);
}

void SafeAreaHelper::Start() {
    _rectTransform = gameObject().GetComponent<engine::RectTransform>();
    if (keepFitted) ApplySafeArea();
}

void SafeAreaHelper::Update() {
    if (!keepFitted) return;
    const engine::Screen& screen = world().Service<engine::Screen>();
    const engine::Vector2 size{static_cast<float>(screen.width()),
                               static_cast<float>(screen.height())};
    // Both are compared, because the same area on a resized screen gives different fractions.
    if (screen.safeArea() != fittedArea_ || size != fittedScreen_) ApplySafeArea();
}

engine::RectTransform& SafeAreaHelper::Rect() {
    // Also when asked before the first frame.
    if (!_rectTransform) _rectTransform = gameObject().GetComponent<engine::RectTransform>();
    if (!_rectTransform)
        throw engine::NotFoundError(Describe() + ": its object has no RectTransform to fit");
    return *_rectTransform;
}

// On a 1000 by 2000 screen with a safe area at (0, 100) sized 1000 by 1800, the anchors become (0,
// 0.05) and (1, 0.95).
void SafeAreaHelper::ApplySafeArea() {
    engine::RectTransform& rect = Rect();
    const engine::Screen& screen = world().Service<engine::Screen>();
    const engine::Rect area = screen.safeArea();
    const float w = static_cast<float>(screen.width());
    const float h = static_cast<float>(screen.height());
    rect.SetAnchorMin({area.x / w, area.y / h});
    rect.SetAnchorMax({(area.x + area.width) / w, (area.y + area.height) / h});
    fittedArea_ = area;
    fittedScreen_ = {w, h};
}
