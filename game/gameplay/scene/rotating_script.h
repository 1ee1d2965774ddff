#pragma once

// A prop that spins about an axis of its own by a fixed angle every frame.

#include "engine/core/component.h"
#include "engine/data/reflection.h"

class RotatingScript : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<RotatingScript>& t);

    float xRotation = 0;
    float yRotation = 0;
    float zRotation = 0;
    // Degrees per frame: the spin is tied to the frame, not to the clock.
    float SpeedRotation = 5;

    void Update() override;
};
