#pragma once

// What a win feels like, bound to the level-completed event in level data: on a speaker level a
// short slow motion while the speaker falls and a light shake of the camera at the punch, and
// on every win a burst of confetti at the goal.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"

class WinFeel : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<WinFeel>& t);

    engine::Ref<engine::Transform> confetti;  // an inactive object with the particle effects
    float slowScale = 0.35f;                  // the game clock's speed during the slow motion
    float slowSeconds = 1.0f;                 // real seconds of slow motion
    float shakeAmplitude = 0.25f;             // metres
    float shakeSeconds = 0.4f;
    float confettiSeconds = 2.5f;  // real seconds the confetti stays

    void Win();
    void Update() override;

private:
    double slowUntil_ = -1;      // unscaled time the slow motion ends at
    double confettiUntil_ = -1;  // unscaled time the confetti goes
};
