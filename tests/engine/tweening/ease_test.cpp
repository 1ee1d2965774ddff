/*
 * Checks the easing function Evaluate, which turns a curve and a time between 0 and 1 into an
 * eased value, against numbers stored in tables. One list gives a few known points for every
 * family, a loop covers both ends of every curve, and a larger table samples both halves of the
 * In, Out and InOut forms. Further tests pass an EaseParams to see how amplitude, period,
 * overshoot and flashes bend a curve. The last test leaves Evaluate aside and runs real tweens to
 * see which curve they pick up.
 */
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

// Every EasePoint in the list below becomes a test of its own, so one wrong value does not hide
// the others.
class EaseFamilies : public ::testing::TestWithParam<EasePoint> {};

TEST_P(EaseFamilies, MatchesTheStandardCurveAtKnownPoints) {
    const EasePoint& p = GetParam();
    // The message can show the curve only as its number in the enum. As an example of a point,
    // InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125.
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
    // Walks the enum by number, so it relies on Linear being first, InOutFlash last and no gaps
    // between them; a curve added after InOutFlash would not be visited.
    for (int c = static_cast<int>(EaseCurve::Linear); c <= static_cast<int>(EaseCurve::InOutFlash);
         ++c) {
        // The tolerance is tight enough to catch a bare formula at the ends: an exponential curve
        // computed as 2^(10 * (t - 1)) gives about 0.00098 at 0 and would fail.
        EXPECT_NEAR(Evaluate(static_cast<EaseCurve>(c), 0.0f), 0.0f, 1e-5f) << "curve " << c;
        EXPECT_NEAR(Evaluate(static_cast<EaseCurve>(c), 1.0f), 1.0f, 1e-5f) << "curve " << c;
    }
}

// Every curve at points in both halves, from the textbook formulas worked in double precision:
// a wrong constant in either half of an InOut curve shows.
struct EaseCurveRow {
    EaseCurve curve;
    float expected[4];  // at t = 0.2, 0.4, 0.6, 0.85
};

TEST(EaseCurves, EveryCurveMatchesItsReferenceValuesInBothHalves) {
    // Two times lie in each half. Because 0.4 and 0.6 mirror each other, the table can be checked
    // against itself: an InOut row's two middle values add up to 1, as in 0.32 + 0.68 for
    // InOutQuad.
    const float times[4] = {0.2f, 0.4f, 0.6f, 0.85f};
    // An Out curve is its In curve turned round, so OutQuad at 0.4 is 1 - 0.36, with 0.36 being
    // InQuad at 0.6. Linear and the Flash family have no row here; the list of points above covers
    // them.
    const EaseCurveRow rows[] = {
        {EaseCurve::InSine, {0.048943f, 0.190983f, 0.412215f, 0.766555f}},
        {EaseCurve::OutSine, {0.309017f, 0.587785f, 0.809017f, 0.972370f}},
        {EaseCurve::InOutSine, {0.095492f, 0.345492f, 0.654508f, 0.945503f}},
        {EaseCurve::InQuad, {0.040000f, 0.160000f, 0.360000f, 0.722500f}},
        {EaseCurve::OutQuad, {0.360000f, 0.640000f, 0.840000f, 0.977500f}},
        {EaseCurve::InOutQuad, {0.080000f, 0.320000f, 0.680000f, 0.955000f}},
        {EaseCurve::InCubic, {0.008000f, 0.064000f, 0.216000f, 0.614125f}},
        {EaseCurve::OutCubic, {0.488000f, 0.784000f, 0.936000f, 0.996625f}},
        {EaseCurve::InOutCubic, {0.032000f, 0.256000f, 0.744000f, 0.986500f}},
        {EaseCurve::InQuart, {0.001600f, 0.025600f, 0.129600f, 0.522006f}},
        {EaseCurve::OutQuart, {0.590400f, 0.870400f, 0.974400f, 0.999494f}},
        {EaseCurve::InOutQuart, {0.012800f, 0.204800f, 0.795200f, 0.995950f}},
        {EaseCurve::InQuint, {0.000320f, 0.010240f, 0.077760f, 0.443705f}},
        {EaseCurve::OutQuint, {0.672320f, 0.922240f, 0.989760f, 0.999924f}},
        {EaseCurve::InOutQuint, {0.005120f, 0.163840f, 0.836160f, 0.998785f}},
        {EaseCurve::InExpo, {0.003906f, 0.015625f, 0.062500f, 0.353553f}},
        {EaseCurve::OutExpo, {0.750000f, 0.937500f, 0.984375f, 0.997238f}},
        {EaseCurve::InOutExpo, {0.007812f, 0.125000f, 0.875000f, 0.996094f}},
        {EaseCurve::InCirc, {0.020204f, 0.083485f, 0.200000f, 0.473217f}},
        {EaseCurve::OutCirc, {0.600000f, 0.800000f, 0.916515f, 0.988686f}},
        {EaseCurve::InOutCirc, {0.041742f, 0.200000f, 0.800000f, 0.976970f}},
        {EaseCurve::InElastic, {-0.001953f, 0.015625f, -0.031250f, -0.353553f}},
        {EaseCurve::OutElastic, {1.125000f, 1.031250f, 0.984375f, 0.998619f}},
        {EaseCurve::InOutElastic, {-0.003906f, -0.117462f, 1.117462f, 1.003671f}},
        {EaseCurve::InBack, {-0.046451f, -0.099352f, -0.029028f, 0.429716f}},
        {EaseCurve::OutBack, {0.705802f, 1.029028f, 1.099352f, 1.029168f}},
        {EaseCurve::InOutBack, {-0.092556f, 0.089926f, 0.910074f, 1.068240f}},
        {EaseCurve::InBounce, {0.060000f, 0.227500f, 0.090000f, 0.829844f}},
        {EaseCurve::OutBounce, {0.302500f, 0.910000f, 0.772500f, 0.945156f}},
        {EaseCurve::InOutBounce, {0.113750f, 0.348750f, 0.651250f, 0.965313f}},
    };
    for (const EaseCurveRow& row : rows)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(Evaluate(row.curve, times[i]), row.expected[i], 1e-4f)
                << "curve " << static_cast<int>(row.curve) << " at " << times[i];
}

TEST(EaseCurves, ElasticAmplitudeBelowOneActsAsOneAndAboveOneShiftsTheSwing) {
    // Amplitude sets both the height of the swing and its phase shift, period / (2 * pi) * asin(1
    // / amplitude). OutElastic at 0.2 with amplitude 2 and period 0.3 is shifted by 0.025: 2 *
    // 0.25 * sin(210 degrees) + 1 = 0.75, where amplitude 1 gives 1.125.
    engine::tween::EaseParams weak, strong, strongShort;
    weak.amplitude = 0.5f;
    strong.amplitude = 2.0f;
    strongShort.amplitude = 2.0f;
    // Set by hand because InOutElastic's values in the table above match a default period of 0.45,
    // half as long again as the 0.3 of the In and Out forms.
    strongShort.period = 0.3f;
    struct Row {
        EaseCurve curve;
        const engine::tween::EaseParams* params;
        float expected[4];  // at t = 0.2, 0.4, 0.6, 0.85
    };
    const float times[4] = {0.2f, 0.4f, 0.6f, 0.85f};
    const Row rows[] = {
        {EaseCurve::InElastic, &strong, {-0.007812f, 0.015625f, 0.062500f, -0.353553f}},
        {EaseCurve::OutElastic, &strong, {0.750000f, 1.125000f, 0.984375f, 0.994476f}},
        {EaseCurve::InOutElastic, &strongShort, {0.007813f, -0.250000f, 0.875000f, 1.007812f}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(Evaluate(row.curve, times[i], *row.params), row.expected[i], 1e-4f)
                << "curve " << static_cast<int>(row.curve) << " at " << times[i];
    // Compared with the call without parameters and held to 1e-6, since an amplitude below 1 has
    // to give the same result as the default and not merely a similar one.
    for (EaseCurve c : {EaseCurve::InElastic, EaseCurve::OutElastic, EaseCurve::InOutElastic})
        for (float t : times)
            EXPECT_NEAR(Evaluate(c, t, weak), Evaluate(c, t), 1e-6f)
                << "curve " << static_cast<int>(c) << " at " << t;
}

TEST(EaseCurves, ShapeParametersChangeTheCurve) {
    engine::tween::EaseParams stronger;
    stronger.overshoot = 3.0f;
    // InBack is t * t * ((s + 1) * t - s). At 0.3 the usual overshoot of 1.70158 gives about
    // -0.080 and 3 gives -0.162, so a larger overshoot dips further below the start.
    EXPECT_LT(Evaluate(EaseCurve::InBack, 0.3f, stronger), Evaluate(EaseCurve::InBack, 0.3f));

    engine::tween::EaseParams one;
    one.flashes = 1;
    // One flash is a single upward stroke, so the curve is a straight line and 0.4 stays 0.4. With
    // the default of three flashes the same time gives 0.
    EXPECT_NEAR(Evaluate(EaseCurve::Flash, 0.4f, one), 0.4f, 1e-6f);

    engine::tween::EaseParams fading;
    // Without decay Flash is back at exactly 0 at this time, as the list of points above shows, so
    // a value over 0.3 can come only from the decay.
    fading.flashDecay = 1.0f;
    // The dip half-way through stays shallower than a full return to the start.
    EXPECT_GT(Evaluate(EaseCurve::Flash, 0.4f, fading), 0.3f);
}

class EaseInTweens : public test::TweenTest {};

TEST_F(EaseInTweens, NewTweensUseTheConfiguredDefaultCurve) {
    // The tweens write into these variables while they run, so the variables have to outlive Run.
    float plain = 0, changed = 0, chosen = 0;
    TweenFloat(plain, 10.0f, 1.0f);
    // The default is taken when a tween is created. The first tween already exists and keeps its
    // curve, the second picks up InQuad, and the third replaces it with its own SetEase.
    tweens().SetDefaultEase(EaseCurve::InQuad);
    TweenFloat(changed, 10.0f, 1.0f);
    TweenFloat(chosen, 10.0f, 1.0f).SetEase(EaseCurve::Linear);
    // Half of the one second duration, where the three curves are far apart: 10 * 0.75, 10 * 0.25
    // and 10 * 0.5.
    Run(0.5f);
    EXPECT_NEAR(plain, 7.5f, 1e-3f);  // OutQuad unless set
    EXPECT_NEAR(changed, 2.5f, 1e-3f);
    EXPECT_NEAR(chosen, 5.0f, 1e-3f);
}

}  // namespace
