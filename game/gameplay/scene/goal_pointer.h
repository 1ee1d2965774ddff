#pragma once

// Shows the way on the first levels: a bouncing mark above the person to take, and once the
// ghost rides that person, above the speaker or the door. When the mark's place is off the
// screen an arrow at the screen's edge points towards it instead.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/ui/ui_elements.h"

class GhostBehaviour;
class PossesableBehaviour;

class GoalPointer : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<GoalPointer>& t);

    engine::Ref<engine::Transform> pointer;        // the mark, a world-space canvas
    engine::Ref<engine::RectTransform> edgeArrow;  // on the screen-space interface
    engine::Ref<engine::Text> edgeLabel;
    int lastLevel = 3;      // shown on level numbers 1 to this
    float height = 2.9f;    // metres above the target's feet
    float bounce = 0.35f;   // metres
    float rate = 5;         // bounces a second, in radians of the wave
    float edgeMargin = 70;  // pixels between the edge arrow and the screen's edge

    void Update() override;

private:
    engine::Transform* Target();
    void Hide();
    void PointAtEdge(engine::Vector3 target);

    engine::Handle<GhostBehaviour> ghost_;
    engine::Handle<PossesableBehaviour> correct_;
};
