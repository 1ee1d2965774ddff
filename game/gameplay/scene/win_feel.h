#pragma once

// What a win feels like, bound to the level-completed event in level data: on a speaker level a
// short slow motion while the speaker falls and a light shake of the camera at the punch, and
// on every win a burst of confetti at the goal and the win's reason on the victory panel.

#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/ui/ui_elements.h"

class WinFeel : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<WinFeel>& t);

    engine::Ref<engine::Transform> confetti;  // an inactive object with the particle effects
    float slowScale = 0.35f;                  // the game clock's speed during the slow motion
    float slowSeconds = 1.0f;                 // real seconds of slow motion
    float shakeAmplitude = 0.25f;             // metres
    float shakeSeconds = 0.4f;
    float confettiSeconds = 2.5f;          // real seconds the confetti stays
    engine::Ref<engine::Text> reasonText;  // optional: the victory panel's line under its title
    std::string speakerDownText;           // the reason on a speaker level
    std::string doorPassedText;            // the reason on a door level

    void Win();
    void Update() override;

private:
    double slowUntil_ = -1;      // unscaled time the slow motion ends at
    double confettiUntil_ = -1;  // unscaled time the confetti goes
};
