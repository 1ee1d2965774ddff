#pragma once

// Shows the way on the first levels: a bouncing mark above the person to take, and once the
// ghost rides that person, above the speaker or the door. When the mark's place is off the
// screen an arrow at the screen's edge points towards it instead.

#include <cstdint>
#include <vector>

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
    engine::Ref<engine::RectTransform> edgeArrow;  // on the screen-space interface, always active
    // The edge arrow's four glyphs, pointing right, left, up and down; the one that points the
    // way is shown, the others kept transparent (no text changes, so nothing is allocated).
    std::vector<engine::Ref<engine::Text>> edgeLabels;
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
    // Shows the edge arrow's glyph `shown` (kNoGlyph: none) by its colour's alpha.
    static constexpr size_t kNoGlyph = 4;
    void ShowGlyph(size_t shown);

    engine::Handle<GhostBehaviour> ghost_;
    engine::Handle<PossesableBehaviour> correct_;
    std::vector<PossesableBehaviour*> people_;
    uint64_t goalVersion_ = 0;  // the world's structure when goal_ was found
    engine::GameObject* goal_ = nullptr;
};
