#pragma once

// The shot of a lost level: two figures (the agent and the ghost it caught, the door's guard and
// the body it turned away) seen side by side, from across the line between them and a little
// above, so both read as people and neither hides the other. The object stands at their
// midpoint, `lookHeight` above the first one's feet, and places the failure camera, which
// follows it and looks at it; the camera's screenOffset puts the pair where the failure panel
// leaves the screen free. The camera follows and looks at this object in the data.

#include <vector>

#include "engine/camera/cameras.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/physics/collider.h"

class FailShot : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<FailShot>& t);

    engine::Ref<engine::VirtualCamera> camera;
    float distance = 6;       // metres from the midpoint, at least
    float elevation = 25;     // degrees above level
    float span = 0.5f;        // the share of the screen's width the pair may take at most
    float lookHeight = 0.8f;  // metres above the feet

    // Frames `a` and `b` (their feet), the camera coming round from the side `viewFrom` (where
    // the view is now) lies on, unless something solid stands between that side and them and
    // nothing on the other.
    void Frame(engine::Vector3 a, engine::Vector3 b, engine::Vector3 viewFrom);

private:
    static constexpr float kFigureRadius = 0.6f;  // metres: a person's body and a little more
    // Whether something solid stands between `from` and either figure.
    bool Blocked(engine::Vector3 from, const engine::Vector3 (&figures)[2]);
    std::vector<engine::Collider*> candidates_;
};
