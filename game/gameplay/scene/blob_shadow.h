#pragma once

// A soft shadow disc on the floor that stays under a moving part of a body (its hips): when the
// body falls as a ragdoll, the shadow goes with it instead of staying where the person stood.
// Its height is kept above its parent's origin, so it stays on the floor while the body moves.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"

class BlobShadow : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<BlobShadow>& t);

    engine::Ref<engine::Transform> follow;  // the part the shadow lies under
    // Where the shadow lies from the followed part, in world axes (towards the sun's shadow);
    // y is its height above the parent's origin.
    engine::Vector3 offset{0.25f, 0.02f, 0.2f};

    void Start() override { Place(); }
    void LateUpdate() override { Place(); }

private:
    void Place();
};
