#pragma once

// Keeps its object in sight of the view shown: the still shapes and the people that stand
// between the camera and the points `heights` spans above the object (its lowest, highest and
// middle point) are drawn see-through, at `alpha` of their colour, while they are in the way.
// Each fades there over `fadeTime` seconds as it comes into the way and back as it leaves.
// Decals, planes, see-through and outlined shapes stay as they are, and so does a person
// standing on the object's spot (the object itself, or the body it rides). The lines are
// `margin` metres thick and stop `clearance` metres short of their points, so what stands right
// beside the object stays solid. The renderer follows the first one enabled.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/data/reflection.h"

namespace engine {

class ClearSight : public Behaviour {
public:
    static void Reflect(TypeBuilder<ClearSight>& t);
    Vector2 heights{0.4f, 1.5f};  // metres above the object: lowest and highest point
    float alpha = 0.3f;
    float margin = 0.15f;     // metres
    float clearance = 0.45f;  // metres
    float fadeTime = 0.2f;    // seconds
};

}  // namespace engine
