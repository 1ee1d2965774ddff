/*
 * Turns normalised time into normalised progress with plain formulas and no stored state, so a
 * result depends on the arguments alone. EvaluateCurve clamps the time, prepares the shape
 * parameters and picks a formula; the helpers before it count on that clamp. For the power, sine,
 * exponential, circle and back curves, Out is In mirrored through the point (0.5, 0.5), and InOut
 * plays an In half and then an Out half that meet there.
 */
#include "engine/tweening/ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::tween {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;

// Multiplies t by itself power - 1 times, so a power of 1 gives t back.
float InPower(float t, int power) {
    float r = t;
    for (int i = 1; i < power; ++i) r *= t;
    return r;
}
float OutPower(float t, int power) {
    return 1.0f - InPower(1.0f - t, power);
}
float InOutPower(float t, int power) {
    return t < 0.5f ? InPower(2.0f * t, power) * 0.5f
                    : 1.0f - InPower(2.0f - 2.0f * t, power) * 0.5f;
}

// Four parabolas of the same steepness, each touching 1 where the next begins. That works because
// n = d * d: at t = 1 / d the first gives exactly 1. The later ones bottom out at 0.75, 0.9375 and
// 0.984375, so changing n, d or one of the offsets alone opens a jump between them.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Swings never fall short of the full distance: amplitudes below 1 act as 1.
float ElasticAmplitude(float a) {
    return a < 1.0f ? 1.0f : a;
}

// Phase shift that makes an elastic swing of amplitude a (at least 1) start from the rest value.
float ElasticShift(float a, float p) {
    // Solves a * sin(s * 2 * pi / p) = 1 for s, which cancels the 1 added in OutElastic at t = 0.
    // An amplitude of 1 gives asin(1) = pi / 2, hence p / 4. Below 1, asin would have no answer.
    return a <= 1.0f ? p / 4.0f : p / kTwoPi * std::asin(1.0f / a);
}

float InElastic(float t, float a, float p) {
    // The decay is still 2^-10 of full height at the far end, so both ends are returned exactly
    // instead of being computed.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    float s = ElasticShift(a, p);
    return -(a * std::exp2(10.0f * (t - 1.0f)) * std::sin((t - 1.0f - s) * kTwoPi / p));
}
float OutElastic(float t, float a, float p) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    float s = ElasticShift(a, p);
    return a * std::exp2(-10.0f * t) * std::sin((t - s) * kTwoPi / p) + 1.0f;
}
float InOutElastic(float t, float a, float p) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    float s = ElasticShift(a, p);
    // u runs from -1 to 1. The swing grows until u = 0 and dies down after it; there the wave is
    // -1, so both branches give 0.5.
    float u = 2.0f * t - 1.0f;
    float wave = a * std::sin((u - s) * kTwoPi / p);
    if (u < 0.0f) return -0.5f * std::exp2(10.0f * u) * wave;
    return 0.5f * std::exp2(-10.0f * u) * wave + 1.0f;
}

// Shape of one flash stroke, by the flash variant.
float FlashStroke(EaseCurve curve, float u) {
    switch (curve) {
        case EaseCurve::InFlash:
            return u * u;
        case EaseCurve::OutFlash:
            return 1.0f - (1.0f - u) * (1.0f - u);
        case EaseCurve::InOutFlash:
            return InOutPower(u, 2);
        default:
            return u;
    }
}

// Strokes alternate: up to the end value, down towards the start, up again... There are
// 2 * flashes - 1 strokes, so the curve always finishes on the end value.
float EvaluateFlash(EaseCurve curve, float t, const EaseParams& params) {
    int flashes = std::max(1, params.flashes);
    // Three flashes make five strokes: up, down, up, down, up.
    int strokes = 2 * flashes - 1;
    float scaled = t * static_cast<float>(strokes);
    // At t = 1 the product equals the number of strokes; the cap keeps the last stroke, with u =
    // 1, instead of opening another.
    int stroke = std::min(static_cast<int>(scaled), strokes - 1);
    float u = FlashStroke(curve, scaled - static_cast<float>(stroke));
    // The first rise starts from 0 and isn't a dip, so flashDecay leaves it alone.
    if (stroke == 0) return u;
    // The decay grows with the time of the whole tween, not per stroke. With flashDecay 0.5 and
    // three flashes, the first bottom at t = 0.4 has depth 0.8, so the curve falls to 0.2 instead
    // of 0.
    float depth = 1.0f - std::clamp(params.flashDecay, 0.0f, 1.0f) * t;
    float dip = (stroke % 2 == 1) ? u : 1.0f - u;  // 0 at the end value, 1 at the bottom
    return 1.0f - dip * depth;
}

}  // namespace

float EvaluateCurve(EaseCurve curve, float t, const EaseParams& params) {
    // Keeps the square roots of the circle curves from going negative and the stroke index of the
    // flash curves from falling below 0.
    t = std::clamp(t, 0.0f, 1.0f);
    const float s = params.overshoot;
    const float a = ElasticAmplitude(params.amplitude);
    switch (curve) {
        case EaseCurve::Unset:
        case EaseCurve::Linear:
            return t;
        case EaseCurve::InSine:
            return 1.0f - std::cos(t * kHalfPi);
        case EaseCurve::OutSine:
            return std::sin(t * kHalfPi);
        case EaseCurve::InOutSine:
            return -0.5f * (std::cos(kPi * t) - 1.0f);
        case EaseCurve::InQuad:
            return InPower(t, 2);
        case EaseCurve::OutQuad:
            return OutPower(t, 2);
        case EaseCurve::InOutQuad:
            return InOutPower(t, 2);
        case EaseCurve::InCubic:
            return InPower(t, 3);
        case EaseCurve::OutCubic:
            return OutPower(t, 3);
        case EaseCurve::InOutCubic:
            return InOutPower(t, 3);
        case EaseCurve::InQuart:
            return InPower(t, 4);
        case EaseCurve::OutQuart:
            return OutPower(t, 4);
        case EaseCurve::InOutQuart:
            return InOutPower(t, 4);
        case EaseCurve::InQuint:
            return InPower(t, 5);
        case EaseCurve::OutQuint:
            return OutPower(t, 5);
        case EaseCurve::InOutQuint:
            return InOutPower(t, 5);
        case EaseCurve::InExpo:
            // 2^-10 is not 0, so the start is returned by hand; OutExpo does the same for its end.
            return t <= 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
        case EaseCurve::OutExpo:
            return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
        case EaseCurve::InOutExpo:
            if (t <= 0.0f || t >= 1.0f) return t;
            return t < 0.5f ? std::exp2(20.0f * t - 10.0f) * 0.5f
                            : 1.0f - std::exp2(-20.0f * t + 10.0f) * 0.5f;
        case EaseCurve::InCirc:
            return 1.0f - std::sqrt(1.0f - t * t);
        case EaseCurve::OutCirc:
            return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case EaseCurve::InOutCirc:
            return t < 0.5f
                       ? 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t))
                       : 0.5f * (std::sqrt(1.0f - (2.0f * t - 2.0f) * (2.0f * t - 2.0f)) + 1.0f);
        case EaseCurve::InElastic:
            return InElastic(t, a, params.period > 0.0f ? params.period : 0.3f);
        case EaseCurve::OutElastic:
            return OutElastic(t, a, params.period > 0.0f ? params.period : 0.3f);
        case EaseCurve::InOutElastic:
            return InOutElastic(t, a, params.period > 0.0f ? params.period : 0.45f);
        case EaseCurve::InBack:
            // Negative until t reaches s / (s + 1), about 0.63 with the default overshoot, which
            // is the pull back before the start.
            return t * t * ((s + 1.0f) * t - s);
        case EaseCurve::OutBack: {
            float u = t - 1.0f;
            return u * u * ((s + 1.0f) * u + s) + 1.0f;
        }
        case EaseCurve::InOutBack: {
            // Each half is drawn at half height, which would halve the swing too. The larger
            // factor makes up for it: 1.70158 becomes about 2.595, and the dip stays near 10%.
            float k = s * 1.525f;
            float u = 2.0f * t;
            if (u < 1.0f) return 0.5f * (u * u * ((k + 1.0f) * u - k));
            u -= 2.0f;
            return 0.5f * (u * u * ((k + 1.0f) * u + k) + 2.0f);
        }
        case EaseCurve::InBounce:
            return 1.0f - OutBounce(1.0f - t);
        case EaseCurve::OutBounce:
            return OutBounce(t);
        case EaseCurve::InOutBounce:
            return t < 0.5f ? 0.5f * (1.0f - OutBounce(1.0f - 2.0f * t))
                            : 0.5f * OutBounce(2.0f * t - 1.0f) + 0.5f;
        case EaseCurve::Flash:
        case EaseCurve::InFlash:
        case EaseCurve::OutFlash:
        case EaseCurve::InOutFlash:
            return EvaluateFlash(curve, t, params);
    }
    return t;  // a value outside the enumeration (bad data) moves linearly
}

}  // namespace engine::tween
