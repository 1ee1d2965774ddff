/*
 * Lays out UI rectangles and works out canvas scales on demand; nothing is cached, so a changed
 * anchor, parent or screen size shows in the next query. A rectangle is resolved by recursion up
 * the hierarchy until a root canvas, or failing that the screen, supplies the outermost one.
 * Layout is done in canvas units, and the root canvas's scale factor turns the result into pixels.
 * The OnLoaded checks reject data that the layout and scaling could not use.
 */
#include "engine/ui/ui_elements.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"

namespace engine {

namespace {

// A disabled canvas is treated as absent, so an enabled canvas below it can become a root.
Canvas* ActiveCanvasOn(const GameObject& go) {
    Canvas* c = go.GetComponent<Canvas>();
    return c && c->enabled() ? c : nullptr;
}

// The rectangle of `rt` in the units of its root canvas; `scale` receives that canvas's scale.
Rect ComputeRect(const RectTransform& rt, float& scale) {
    const GameObject& go = rt.gameObject();
    // A root canvas fills the screen whatever the anchors and size on its own RectTransform say.
    if (Canvas* c = ActiveCanvasOn(go); c && c->isRootCanvas()) {
        scale = c->scaleFactor();
        return c->canvasRect();
    }
    Rect parent;
    bool found = false;
    scale = 1.0f;
    // Stops at the nearest ancestor that is a root canvas or has a RectTransform; plain objects in
    // between are skipped. The canvas is tested first, so a root canvas needs no RectTransform. A
    // nested canvas is laid out like any other rectangle.
    for (Transform* p = go.transform().parent(); p && !found; p = p->parent()) {
        GameObject& pgo = p->gameObject();
        if (Canvas* c = ActiveCanvasOn(pgo); c && c->isRootCanvas()) {
            scale = c->scaleFactor();
            parent = c->canvasRect();
            found = true;
        } else if (auto* prt = pgo.GetComponent<RectTransform>()) {
            parent = ComputeRect(*prt, scale);
            found = true;
        }
    }
    if (!found) {
        // No canvas above: the rectangle is laid out in the screen itself.
        const Screen& screen = go.world().Service<Screen>();
        parent = {0, 0, static_cast<float>(screen.width()), static_cast<float>(screen.height())};
    }
    const Vector2 boxMin{parent.x + rt.anchorMin().x * parent.width,
                         parent.y + rt.anchorMin().y * parent.height};
    const Vector2 boxMax{parent.x + rt.anchorMax().x * parent.width,
                         parent.y + rt.anchorMax().y * parent.height};
    // With a parent 1000 wide at x = 0, anchors 0 and 1, a size delta of -40 and pivot 0.5, the
    // size is 960, the pivot point 500 and the origin 500 - 480 = 20. When both anchors are equal
    // the box is a point and the size is just the delta.
    const Vector2 size = boxMax - boxMin + rt.sizeDelta();
    const Vector2 pivotPoint{boxMin.x + (boxMax.x - boxMin.x) * rt.pivot().x,
                             boxMin.y + (boxMax.y - boxMin.y) * rt.pivot().y};
    const Vector2 origin =
        pivotPoint + rt.anchoredPosition() - Vector2{size.x * rt.pivot().x, size.y * rt.pivot().y};
    return {origin.x, origin.y, size.x, size.y};
}

}  // namespace

void RectTransform::Reflect(TypeBuilder<RectTransform>& t) {
    t.Field("anchoredPosition", &RectTransform::anchoredPosition_)
        .Field("sizeDelta", &RectTransform::sizeDelta_)
        .Field("anchorMin", &RectTransform::anchorMin_)
        .Field("anchorMax", &RectTransform::anchorMax_)
        .Field("pivot", &RectTransform::pivot_);
}

Rect RectTransform::CanvasRect() const {
    float scale = 1.0f;
    return ComputeRect(*this, scale);
}

Rect RectTransform::ScreenRect() const {
    float scale = 1.0f;
    Rect r = ComputeRect(*this, scale);
    return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

// Goes all the way up, overwriting `found`, so the outermost enabled canvas remains. Null when
// there is none.
Canvas* RectTransform::rootCanvas() const {
    Canvas* found = nullptr;
    for (Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = ActiveCanvasOn(t->gameObject())) found = c;
    return found;
}

void Canvas::Reflect(TypeBuilder<Canvas>& t) {
    t.Field("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("fitInside", &Canvas::fitInside)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("worldSpace", &Canvas::worldSpace)
        .Field("worldHeight", &Canvas::worldHeight);
}

void Canvas::OnLoaded() {
    // scaleFactor divides by these and takes the logarithm, so they must not be zero or negative.
    if (referenceResolution.x < 1 || referenceResolution.y < 1)
        throw DataError("referenceResolution must be at least one unit on each side");
    if (matchWidthOrHeight < 0 || matchWidthOrHeight > 1)
        throw DataError("matchWidthOrHeight must lie between 0 (width) and 1 (height)");
    // Written as a negation so that NaN is rejected too.
    if (!(worldHeight > 0)) throw DataError("worldHeight must be more than 0 metres");
}

// For a reference of 1080x1920 on a 2160x1920 screen, w is 1 and h is 0. A match of 0.5 gives
// 2^0.5, about 1.41, while fitInside takes the smaller and gives 1.
float Canvas::scaleFactor() const {
    if (!scaleWithScreenSize) return 1.0f;
    const Screen& screen = world().Service<Screen>();
    // Blend in log space, so halfway between a wide and a tall match is the geometric mean.
    const float w = std::log2(static_cast<float>(screen.width()) / referenceResolution.x);
    const float h = std::log2(static_cast<float>(screen.height()) / referenceResolution.y);
    if (fitInside) return std::exp2(std::min(w, h));
    return std::exp2(Mathf::LerpUnclamped(w, h, Mathf::Clamp01(matchWidthOrHeight)));
}

Rect Canvas::canvasRect() const {
    const Screen& screen = world().Service<Screen>();
    const float s = scaleFactor();
    // Dividing by the scale means that canvas units times scaleFactor give back exactly the
    // screen's extent, up to rounding.
    return {0, 0, static_cast<float>(screen.width()) / s, static_cast<float>(screen.height()) / s};
}

// Looks only at the ancestors, not at whether this canvas is itself enabled; callers here and in
// the hit test check that separately.
bool Canvas::isRootCanvas() const {
    for (Transform* p = transform().parent(); p; p = p->parent())
        if (ActiveCanvasOn(p->gameObject())) return false;
    return true;
}

void Graphic::Reflect(TypeBuilder<Graphic>& t) {
    t.Field("color", &Graphic::color_).Field("raycastTarget", &Graphic::raycastTarget_);
}

void Graphic::OnLoaded() {
    if (!gameObject().GetComponent<RectTransform>())
        throw DataError("a UI graphic needs a RectTransform on its object");
}

RectTransform* Graphic::rectTransform() const {
    return gameObject().GetComponent<RectTransform>();
}

void Image::Reflect(TypeBuilder<Image>& t) {
    t.Field("fillAmount", &Image::fillAmount_)
        .Field("sprite", &Image::sprite_)
        .Operation("SetFillAmount", &Image::SetFillAmount);
}

void Image::OnLoaded() {
    // The override replaces the base check, so the RectTransform test has to be called explicitly.
    Graphic::OnLoaded();
    if (fillAmount_ < 0 || fillAmount_ > 1) throw DataError("fillAmount must lie in 0..1");
}

void Image::SetFillAmount(float value) {
    fillAmount_ = std::isnan(value) ? 0.0f : Mathf::Clamp01(value);
}

void Text::Reflect(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text_)
        .Field("fontSize", &Text::fontSize_)
        .Operation("SetText", &Text::SetText);
}

void Text::SetText(std::string value) {
    // Setting the same text again leaves no trace entry, so callers may set it every frame.
    if (value == text_) return;
    text_ = std::move(value);
    // Reads text_, as `value` has been moved from.
    world().trace().Emit("ui.text", {{"object", gameObject().name()}, {"text", text_}});
}

}  // namespace engine
