#pragma once

// Easing curves: map the normalised time of a tween (0 to 1) to the normalised progress of its
// value. Curves that overshoot (Back, Elastic) leave 0..1 on the way, and every curve starts at 0
// and ends at 1.

#include <cstdint>

namespace engine::tween {

// Values are what level data stores.
enum class EaseCurve : int32_t {
    Unset = 0,  // the owner's default curve
    Linear = 1,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
    Flash,
    InFlash,
    OutFlash,
    InOutFlash,
};

// Shape parameters. Each curve reads only the fields that concern it.
struct EaseParams {
    // Back: how far the value swings past its ends (1.70158 gives a 10% overshoot).
    float overshoot = 1.70158f;
    // Elastic: height of the swings; values below 1 behave as 1.
    float amplitude = 1.0f;
    // Elastic: length of one swing as a fraction of the tween; 0 picks 0.3 (0.45 for InOut).
    float period = 0.0f;
    // Flash family: how many times the value reaches the end (dipping back towards the start
    // in between); the last arrival is at the end of the tween.
    int flashes = 3;
    // Flash family, 0 to 1: how much the dips die down by the end (0 keeps them full depth).
    float flashDecay = 0.0f;
};

// Progress of `curve` at normalised time t (clamped to 0..1). Unset reads as Linear: owners
// resolve Unset to their own default before they evaluate.
float EvaluateCurve(EaseCurve curve, float t, const EaseParams& params = {});

// The default curve and the straight line are evaluated inline: a frame evaluates one curve for
// every playing tween.
inline float Evaluate(EaseCurve curve, float t, const EaseParams& params = {}) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    if (curve == EaseCurve::OutQuad) {
        const float u = 1.0f - t;
        return 1.0f - u * u;
    }
    if (curve == EaseCurve::Linear || curve == EaseCurve::Unset) return t;
    return EvaluateCurve(curve, t, params);
}

}  // namespace engine::tween
