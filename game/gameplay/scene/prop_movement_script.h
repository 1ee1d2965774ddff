#pragma once

// A prop that slides toward a world point and/or turns toward local Euler angles, and jumps
// back to where it began once it arrives, so the motion repeats for as long as the level runs.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/data/reflection.h"

class PropMovementScript : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<PropMovementScript>& t);

    // Arrival tolerance per axis; never below kMinTrahsHold once the prop runs.
    float TrahsHold = 0;
    bool isMoving = false;
    engine::Vector3 targetPosition;
    float speed = 0;  // units per second
    bool isRotating = false;
    engine::Vector3 targetRotation;  // local Euler degrees
    float speedRotation = 0;         // radians per second

    static constexpr float kMinTrahsHold = 0.15f;

    void Start() override;
    void Update() override;

    // Turns `current` toward `target` as directions by at most maxRadiansDelta and changes its
    // length by at most maxMagnitudeDelta, landing exactly on `target` once within reach.
    static engine::Vector3 RotateTowards(engine::Vector3 current, engine::Vector3 target,
                                         float maxRadiansDelta, float maxMagnitudeDelta);

private:
    engine::Vector3 startPosition;
    engine::Vector3 startRotation;
};
