#include <gtest/gtest.h>

#include <cmath>

#include "engine/tweening/ease.h"
#include "tests/engine/tweening/tween_fixture.h"

namespace {

using engine::tween::EaseCurve;
using engine::tween::Evaluate;

struct EasePoint {
    EaseCurve curve;
    float t;
    float expected;
};

class EaseFamilies : public ::testing::TestWithParam<EasePoint> {};

TEST_P(EaseFamilies, MatchesTheStandardCurveAtKnownPoints) {
    const EasePoint& p = GetParam();
    EXPECT_NEAR(Evaluate(p.curve, p.t), p.expected, 1e-4f)
        << "curve " << static_cast<int>(p.curve) << " at " << p.t;
}

// Reference values worked out by hand from the textbook formulas.
INSTANTIATE_TEST_SUITE_P(
    AllFamilies, EaseFamilies,
    ::testing::Values(
        EasePoint{EaseCurve::Linear, 0.3f, 0.3f}, EasePoint{EaseCurve::InSine, 0.5f, 0.292893f},
        EasePoint{EaseCurve::OutSine, 0.5f, 0.707107f},
        EasePoint{EaseCurve::InOutSine, 0.25f, 0.146447f},
        EasePoint{EaseCurve::InQuad, 0.5f, 0.25f}, EasePoint{EaseCurve::OutQuad, 0.5f, 0.75f},
        EasePoint{EaseCurve::InOutQuad, 0.25f, 0.125f},
        EasePoint{EaseCurve::InOutQuad, 0.75f, 0.875f}, EasePoint{EaseCurve::InCubic, 0.5f, 0.125f},
        EasePoint{EaseCurve::OutCubic, 0.5f, 0.875f},
        EasePoint{EaseCurve::InOutCubic, 0.25f, 0.0625f},
        EasePoint{EaseCurve::InQuart, 0.5f, 0.0625f}, EasePoint{EaseCurve::OutQuart, 0.5f, 0.9375f},
        EasePoint{EaseCurve::InOutQuart, 0.25f, 0.03125f},
        EasePoint{EaseCurve::InQuint, 0.5f, 0.03125f},
        EasePoint{EaseCurve::OutQuint, 0.5f, 0.96875f},
        EasePoint{EaseCurve::InOutQuint, 0.75f, 0.984375f},
        EasePoint{EaseCurve::InExpo, 0.5f, 0.03125f}, EasePoint{EaseCurve::OutExpo, 0.5f, 0.96875f},
        EasePoint{EaseCurve::InOutExpo, 0.25f, 0.015625f},
        EasePoint{EaseCurve::InCirc, 0.5f, 0.133975f},
        EasePoint{EaseCurve::OutCirc, 0.5f, 0.866025f},
        EasePoint{EaseCurve::InOutCirc, 0.25f, 0.066987f},
        EasePoint{EaseCurve::InElastic, 0.5f, -0.015625f},
        EasePoint{EaseCurve::OutElastic, 0.5f, 1.015625f},
        EasePoint{EaseCurve::InOutElastic, 0.5f, 0.5f},
        EasePoint{EaseCurve::InBack, 0.5f, -0.0876975f},
        EasePoint{EaseCurve::OutBack, 0.5f, 1.0876975f},
        EasePoint{EaseCurve::InOutBack, 0.5f, 0.5f},
        EasePoint{EaseCurve::InBounce, 0.5f, 0.234375f},
        EasePoint{EaseCurve::OutBounce, 0.5f, 0.765625f},
        EasePoint{EaseCurve::OutBounce, 0.2f, 0.3025f},
        EasePoint{EaseCurve::InOutBounce, 0.25f, 0.1171875f},
        // Three flashes by default: up, down, up, down, up in five even strokes.
        EasePoint{EaseCurve::Flash, 0.1f, 0.5f}, EasePoint{EaseCurve::Flash, 0.2f, 1.0f},
        EasePoint{EaseCurve::Flash, 0.4f, 0.0f}, EasePoint{EaseCurve::InFlash, 0.1f, 0.25f},
        EasePoint{EaseCurve::OutFlash, 0.1f, 0.75f}, EasePoint{EaseCurve::InOutFlash, 0.3f, 0.5f}));

TEST(EaseCurves, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (int c = static_cast<int>(EaseCurve::Linear); c <= static_cast<int>(EaseCurve::InOutFlash);
         ++c) {
        EXPECT_NEAR(Evaluate(static_cast<EaseCurve>(c), 0.0f), 0.0f, 1e-5f) << "curve " << c;
        EXPECT_NEAR(Evaluate(static_cast<EaseCurve>(c), 1.0f), 1.0f, 1e-5f) << "curve " << c;
    }
}

TEST(EaseCurves, ShapeParametersChangeTheCurve) {
    engine::tween::EaseParams stronger;
    stronger.overshoot = 3.0f;
    EXPECT_LT(Evaluate(EaseCurve::InBack, 0.3f, stronger), Evaluate(EaseCurve::InBack, 0.3f));

    engine::tween::EaseParams one;
    one.flashes = 1;
    EXPECT_NEAR(Evaluate(EaseCurve::Flash, 0.4f, one), 0.4f, 1e-6f);

    engine::tween::EaseParams fading;
    fading.flashDecay = 1.0f;
    // The dip half-way through stays shallower than a full return to the start.
    EXPECT_GT(Evaluate(EaseCurve::Flash, 0.4f, fading), 0.3f);
}

class EaseInTweens : public test::TweenTest {};

TEST_F(EaseInTweens, NewTweensUseTheConfiguredDefaultCurve) {
    float plain = 0, changed = 0, chosen = 0;
    TweenFloat(plain, 10.0f, 1.0f);
    tweens().SetDefaultEase(EaseCurve::InQuad);
    TweenFloat(changed, 10.0f, 1.0f);
    TweenFloat(chosen, 10.0f, 1.0f).SetEase(EaseCurve::Linear);
    Run(0.5f);
    EXPECT_NEAR(plain, 7.5f, 1e-3f);  // OutQuad unless set
    EXPECT_NEAR(changed, 2.5f, 1e-3f);
    EXPECT_NEAR(chosen, 5.0f, 1e-3f);
}

}  // namespace
