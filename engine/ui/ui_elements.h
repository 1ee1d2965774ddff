#pragma once

// Screen-space user interface: rectangles laid out inside a canvas, and the graphics drawn in
// them. Positions are canvas units from the canvas's bottom-left corner; the canvas scales its
// units to screen pixels.

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/data/reflection.h"
#include "engine/ui/screen.h"

namespace engine {

class Canvas;

// A rectangle placed relative to its parent rectangle: the anchors pick a box inside the parent
// (fractions of its size), the size delta is added to that box's size, and the pivot (a
// fraction of the rectangle's own size) sits at the box's pivot point plus the anchored
// position.
class RectTransform : public Component {
public:
    static void Reflect(TypeBuilder<RectTransform>& t);

    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 p) { anchoredPosition_ = p; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 s) { sizeDelta_ = s; }
    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 a) { anchorMin_ = a; }
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 a) { anchorMax_ = a; }
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 p) { pivot_ = p; }

    // The rectangle in its canvas's units, and in screen pixels.
    Rect CanvasRect() const;
    Rect ScreenRect() const;
    // The outermost canvas above (or on) this object, if any.
    Canvas* rootCanvas() const;

private:
    Vector2 anchoredPosition_;
    Vector2 sizeDelta_{100, 100};
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
};

// The root of a screen-space interface. An outermost canvas covers the whole screen; with
// scaleWithScreenSize its units are those of referenceResolution, matched to the screen's width
// (matchWidthOrHeight 0), height (1) or in between, or with fitInside the reference fits inside
// the screen whatever its shape (the smaller of the two matches). Canvases draw by
// sortingOrder, then in hierarchy order; within a canvas later objects draw on top.
class Canvas : public Behaviour {
public:
    static void Reflect(TypeBuilder<Canvas>& t);
    void OnLoaded() override;

    bool scaleWithScreenSize = true;
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.5f;
    bool fitInside = false;  // a screen wider than the reference matches its height instead
    int sortingOrder = 0;
    // Drawn in the 3D view at this object (above a person, say) rather than over the screen;
    // referenceResolution's height then spans worldHeight metres. Takes no pointer input.
    bool worldSpace = false;
    float worldHeight = 1;

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // The whole canvas in its own units.
    Rect canvasRect() const;
    bool isRootCanvas() const;
};

// Something drawn in a rectangle. Graphics with raycastTarget catch the pointer whatever their
// colour, so a fully transparent image can serve as a touch surface.
class Graphic : public Behaviour {
public:
    static void Reflect(TypeBuilder<Graphic>& t);
    void OnLoaded() override;

    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }
    RectTransform* rectTransform() const;

private:
    Color color_ = Color::white();
    bool raycastTarget_ = true;
};

class Image : public Graphic {
public:
    static void Reflect(TypeBuilder<Image>& t);
    void OnLoaded() override;

    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1; not-a-number counts as 0.
    void SetFillAmount(float value);
    const std::string& sprite() const { return sprite_; }
    void SetSprite(std::string name) { sprite_ = std::move(name); }

private:
    float fillAmount_ = 1.0f;
    std::string sprite_;
};

// A text label. Changes of the text go to the trace (kind "ui.text"): the texts are part of
// what the player sees.
class Text : public Graphic {
public:
    static void Reflect(TypeBuilder<Text>& t);

    const std::string& text() const { return text_; }
    void SetText(std::string value);
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size) { fontSize_ = size; }

private:
    std::string text_;
    int fontSize_ = 36;
};

}  // namespace engine
