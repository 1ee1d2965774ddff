/*
 * Builds tweens of a widget's position, size and alpha. Each function wraps the widget in a small
 * accessor, puts that in a driver, and has the TweenManager of the widget's own world create the
 * tween with the widget's id as its target. From then on the manager runs the driver, which reads
 * and writes the widget through the accessor alone. The concepts reject a widget type without the
 * needed accessor pair at the call, instead of deep inside a driver.
 */
#pragma once

// Tweens of screen-rectangle and text widgets. They work with any component type that has the
// accessor pairs they use:
//   anchoredPosition() / SetAnchoredPosition(Vector2)   moves, punches and shakes
//   sizeDelta() / SetSizeDelta(Vector2)                 size changes
//   color() / SetColor(Color)                           alpha fades
// Like the transform tweens they read their start when they start playing and are killed quietly
// when the widget is destroyed.

#include <concepts>

#include "engine/core/component.h"
#include "engine/core/world.h"
#include "engine/tweening/tween_manager.h"
#include "engine/tweening/wobble_driver.h"

namespace engine::tween {

template <class Widget>
concept AnchoredWidget = std::derived_from<Widget, Component> && requires(Widget w, Vector2 v) {
    { w.anchoredPosition() } -> std::convertible_to<Vector2>;
    w.SetAnchoredPosition(v);
};
template <class Widget>
concept SizedWidget = std::derived_from<Widget, Component> && requires(Widget w, Vector2 v) {
    { w.sizeDelta() } -> std::convertible_to<Vector2>;
    w.SetSizeDelta(v);
};
template <class Widget>
concept ColoredWidget = std::derived_from<Widget, Component> && requires(Widget w, Color c) {
    { w.color() } -> std::convertible_to<Color>;
    w.SetColor(c);
};

namespace detail {

template <class Widget>
struct AnchoredPositionAccessor {
    using Value = Vector2;
    // Resolved again on every read and write, so a widget that goes away while the tween still
    // exists gives null here, not a dangling pointer.
    Handle<Widget> widget;
    Vector2 Get() const {
        Widget* w = widget.get();
        // The explicit Vector2 gives both branches one type, since the concept only asks for
        // something convertible to it.
        return w ? Vector2(w->anchoredPosition()) : Vector2{};
    }
    void Set(Vector2 v) const {
        if (Widget* w = widget.get()) w->SetAnchoredPosition(v);
    }
};

template <class Widget>
struct SizeDeltaAccessor {
    using Value = Vector2;
    Handle<Widget> widget;
    Vector2 Get() const {
        Widget* w = widget.get();
        return w ? Vector2(w->sizeDelta()) : Vector2{};
    }
    void Set(Vector2 v) const {
        if (Widget* w = widget.get()) w->SetSizeDelta(v);
    }
};

// The alpha channel alone; the colour channels are left as they are at each write.
template <class Widget>
struct AlphaAccessor {
    using Value = float;
    Handle<Widget> widget;
    float Get() const {
        Widget* w = widget.get();
        return w ? Color(w->color()).a : 0.0f;
    }
    void Set(float a) const {
        if (Widget* w = widget.get()) {
            // Read afresh at each write, so a colour change made by other code during the fade is
            // kept.
            Color c = w->color();
            c.a = a;
            w->SetColor(c);
        }
    }
};

template <class Widget>
TweenManager& ManagerOf(Widget& w) {
    return w.world().template Service<TweenManager>();
}

}  // namespace detail

template <AnchoredWidget Widget>
TweenHandle MoveAnchoredPosition(Widget& w, Vector2 end, float duration, bool snap = false) {
    // Arguments after the id go to the driver's constructor. With snap, each written value is
    // rounded: from x 0 to 10, progress 0.26 gives 2.6 and writes 3.
    return detail::ManagerOf(w)
        .template Create<ValueDriver<detail::AnchoredPositionAccessor<Widget>>>(
            duration, w.id(), detail::AnchoredPositionAccessor<Widget>{&w}, end, snap);
}

template <AnchoredWidget Widget>
TweenHandle PunchAnchoredPosition(Widget& w, Vector2 punch, float duration, int vibrato = 10,
                                  float elasticity = 1.0f, bool snap = false) {
    using Driver = WobbleDriver<detail::AnchoredPositionAccessor<Widget>, Vector2>;
    return detail::ManagerOf(w).template Create<Driver>(
        duration, w.id(), detail::AnchoredPositionAccessor<Widget>{&w},
        Wobble<Vector2>::Punch(punch, vibrato, elasticity), snap);
}

template <AnchoredWidget Widget>
TweenHandle ShakeAnchoredPosition(Widget& w, float duration, Vector2 strength, int vibrato = 10,
                                  float randomness = 90.0f, bool snap = false,
                                  bool fadeOut = true) {
    using Driver = WobbleDriver<detail::AnchoredPositionAccessor<Widget>, Vector2>;
    // The two flags part ways here: fadeOut shapes the wobble, while snap goes to the driver. Both
    // are bools, so swapping them at a call still compiles.
    return detail::ManagerOf(w).template Create<Driver>(
        duration, w.id(), detail::AnchoredPositionAccessor<Widget>{&w},
        Wobble<Vector2>::Shake(strength, vibrato, randomness, fadeOut), snap);
}

template <SizedWidget Widget>
TweenHandle ChangeSizeDelta(Widget& w, Vector2 end, float duration, bool snap = false) {
    // The end is a final size, not an amount to add: from (100, 40) to (200, 40), progress 0.5
    // writes (150, 40).
    return detail::ManagerOf(w).template Create<ValueDriver<detail::SizeDeltaAccessor<Widget>>>(
        duration, w.id(), detail::SizeDeltaAccessor<Widget>{&w}, end, snap);
}

template <ColoredWidget Widget>
TweenHandle FadeAlpha(Widget& w, float endAlpha, float duration) {
    // Snap is left at false, because rounding would turn a fade into a jump between 0 and 1.
    return detail::ManagerOf(w).template Create<ValueDriver<detail::AlphaAccessor<Widget>>>(
        duration, w.id(), detail::AlphaAccessor<Widget>{&w}, endAlpha);
}

}  // namespace engine::tween
