#pragma once

// Fits its object's screen rectangle to the device's safe area (the part of the screen that
// notches and rounded corners leave free), when asked, or all the time with `keepFitted`: the
// browser's safe area arrives after the first frame and changes with the page's size.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/data/reflection.h"
#include "engine/ui/ui_elements.h"

class SafeAreaHelper : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<SafeAreaHelper>& t);

    bool keepFitted = false;  // fit on the first frame and again whenever the safe area moves

    // Takes the screen rectangle of its own object.
    void Start() override;
    void Update() override;
    // Anchors the rectangle to the safe area, as fractions of the screen size.
    void ApplySafeArea();

private:
    engine::RectTransform& Rect();

    engine::Handle<engine::RectTransform> _rectTransform;
    engine::Rect fittedArea_;  // screen pixels of the last fit; empty: none yet
    engine::Vector2 fittedScreen_;
};
