#include "game/gameplay/ghost/fail_shot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/linecast.h"
#include "engine/ui/screen.h"

void FailShot::Reflect(engine::TypeBuilder<FailShot>& t) {
    t.Field("camera", &FailShot::camera)
        .Field("distance", &FailShot::distance)  // metres
        .Above(0)
        .Field("elevation", &FailShot::elevation)  // degrees
        .Range(0, 89)
        .Field("span", &FailShot::span)
        .Range(0.05, 1)
        .Field("lookHeight", &FailShot::lookHeight)  // metres
        .AtLeast(0);
}

void FailShot::Frame(engine::Vector3 a, engine::Vector3 b, engine::Vector3 viewFrom) {
    using engine::Vector3;
    const Vector3 middle{(a.x + b.x) * 0.5f, a.y + lookHeight, (a.z + b.z) * 0.5f};
    transform().SetPosition(middle);
    engine::VirtualCamera& cam = camera.Require();
    // Across the line between them, on the side the view already looks from.
    const Vector3 along{b.x - a.x, 0, b.z - a.z};
    const float apart = along.magnitude();
    Vector3 across =
        apart > 1e-3f ? Vector3{-along.z, 0, along.x} * (1.0f / apart) : Vector3{0, 0, -1};
    const Vector3 back{viewFrom.x - middle.x, 0, viewFrom.z - middle.z};
    if (Vector3::Dot(across, back) < 0) across = across * -1.0f;
    // Far enough for the pair to take at most `span` of the width.
    const engine::Screen& screen = world().Service<engine::Screen>();
    const float aspect =
        static_cast<float>(screen.width()) / static_cast<float>(std::max(1, screen.height()));
    const float wide =
        std::tan(cam.VerticalFieldOfView(aspect) * 0.5f * engine::Mathf::Deg2Rad) * aspect;
    const float range = std::max(distance, apart / (span * 2.0f * wide));
    const float up = elevation * engine::Mathf::Deg2Rad;
    auto offset = [&](Vector3 side) {
        return side * (range * std::cos(up)) + Vector3{0, range * std::sin(up), 0};
    };
    // A wall or a prop on that side would stand in front of them: the other side, if it is clear.
    const Vector3 eyes[2] = {a + Vector3{0, lookHeight, 0}, b + Vector3{0, lookHeight, 0}};
    if (Blocked(middle + offset(across), eyes) && !Blocked(middle + offset(across * -1.0f), eyes))
        across = across * -1.0f;
    cam.body().followOffset = offset(across);
    cam.Snap();
}

bool FailShot::Blocked(engine::Vector3 from, const engine::Vector3 (&figures)[2]) {
    auto* physics = world().FindService<engine::PhysicsWorld>();
    if (!physics) return false;
    for (const engine::Vector3& figure : figures) {
        // Short of the figure itself, whose own body would count.
        const engine::Vector3 way = figure - from;
        const float length = way.magnitude();
        if (length <= kFigureRadius) continue;
        const engine::Vector3 to = from + way * ((length - kFigureRadius) / length);
        if (engine::Linecast(*physics, from, to, ~0u, candidates_,
                             [](const engine::Collider&) { return false; }))
            return true;
    }
    return false;
}
