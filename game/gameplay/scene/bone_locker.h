#pragma once

// Holds a bone's local rotation still against animation: whatever the animation posed this
// frame, the rotation the bone had when it was created is put back after it.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/data/reflection.h"

class BoneLocker : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<BoneLocker>& t);

    void Awake() override;
    void LateUpdate() override;

private:
    engine::Vector3 rotation;  // local Euler degrees to hold
};
