#include <gtest/gtest.h>

#include <algorithm>

#include "engine/tweening/ui_tweens.h"
#include "tests/engine/tweening/tween_fixture.h"

namespace {

using engine::Color;
using engine::Vector2;
using engine::tween::EaseCurve;
using engine::tween::LoopMode;
namespace tw = engine::tween;

// Stands in for the screen rectangle and text widgets: the same accessor pairs.
class FakeWidget : public engine::Behaviour {
public:
    Vector2 anchoredPosition() const { return anchored_; }
    void SetAnchoredPosition(Vector2 v) { anchored_ = v; }
    Vector2 sizeDelta() const { return size_; }
    void SetSizeDelta(Vector2 v) { size_ = v; }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }

private:
    Vector2 anchored_;
    Vector2 size_{100, 50};
    Color color_{0.2f, 0.4f, 0.6f, 0.8f};
};

class UiTweens : public test::TweenTest {
protected:
    FakeWidget& MakeWidget() { return world().CreateObject("Widget").AddComponent<FakeWidget>(); }
};

TEST_F(UiTweens, MoveAnchoredPositionAndChangeSize) {
    FakeWidget& w = MakeWidget();
    tw::MoveAnchoredPosition(w, {10, 20}, 1.0f, true).SetEase(EaseCurve::Linear);
    tw::ChangeSizeDelta(w, {200, 150}, 1.0f).SetEase(EaseCurve::Linear);
    // Steps of 0.125 add up to 0.5 with no rounding, and linear easing makes the halfway values
    // exact: the size goes from (100, 50) through (150, 100) to (200, 150).
    Run(0.5f, 0.125f);
    EXPECT_EQ(w.anchoredPosition(), (Vector2{5, 10}));
    EXPECT_EQ(w.sizeDelta(), (Vector2{150, 100}));
    Run(0.5f, 0.125f);
    EXPECT_EQ(w.anchoredPosition(), (Vector2{10, 20}));
    EXPECT_EQ(w.sizeDelta(), (Vector2{200, 150}));
}

TEST_F(UiTweens, AlphaPulsesForeverFromOneToHalfAndBack) {
    FakeWidget& w = MakeWidget();
    // The widget starts at alpha 0.8, so the 1.0 read below comes from From. The first second runs
    // down to 0.5 and the next runs back up.
    tw::FadeAlpha(w, 0.5f, 1.0f).From(1.0f).SetLoops(-1, LoopMode::Yoyo);
    EXPECT_EQ(w.color().a, 1.0f);  // at once
    Run(1.0f, 0.125f);
    EXPECT_NEAR(w.color().a, 0.5f, 1e-5f);
    Run(1.0f, 0.125f);
    EXPECT_NEAR(w.color().a, 1.0f, 1e-5f);
    // Only the alpha moves.
    EXPECT_EQ(w.color().r, 0.2f);
    EXPECT_EQ(w.color().b, 0.6f);
}

TEST_F(UiTweens, PunchAndShakeOfTheAnchoredPositionComeBack) {
    FakeWidget& punched = MakeWidget();
    FakeWidget& shaken = MakeWidget();
    punched.SetAnchoredPosition({3, 4});
    shaken.SetAnchoredPosition({3, 4});
    tw::PunchAnchoredPosition(punched, {10, 0}, 1.0f, 4, 1.0f, true);
    tw::ShakeAnchoredPosition(shaken, 1.0f, {10, 10}, 6, 90.0f, true);
    float farthest = 0;
    for (int i = 0; i < 60; ++i) {
        world().Step(1.0f / 60.0f);
        farthest = std::max(farthest, (shaken.anchoredPosition() - Vector2{3, 4}).magnitude());
        const Vector2 p = punched.anchoredPosition();
        EXPECT_EQ(p.x, std::round(p.x));  // snapped
    }
    // Without this, a shake that never moved would pass the return check below.
    EXPECT_GT(farthest, 1.0f);
    EXPECT_EQ(punched.anchoredPosition(), (Vector2{3, 4}));
    EXPECT_EQ(shaken.anchoredPosition(), (Vector2{3, 4}));
}

TEST_F(UiTweens, DestroyedWidgetEndsItsTweenQuietly) {
    FakeWidget& w = MakeWidget();
    int completions = 0;
    tw::TweenHandle h = tw::FadeAlpha(w, 0.0f, 1.0f).OnComplete([&] { ++completions; });
    Run(0.25f);
    // A quarter of the way through; the run below goes past the tween's full second, so a tween
    // still alive would complete and be counted.
    world().Destroy(w);
    Run(1.0f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(completions, 0);
}

}  // namespace
