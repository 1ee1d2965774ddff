/*
 * Steps a prop's world position and local Euler angles toward their targets each frame, and puts
 * the start value back in the frame where a step arrives. Start must run first, since it records
 * those start values and raises the tolerance to its minimum. Sliding and turning are independent
 * and repeat at their own pace.
 */
#include "game/gameplay/scene/prop_movement_script.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/core/world.h"

using engine::Vector3;

void PropMovementScript::Reflect(engine::TypeBuilder<PropMovementScript>& t) {
    t.Field("TrahsHold", &PropMovementScript::TrahsHold)
        .Field("isMoving", &PropMovementScript::isMoving)
        .Field("targetPosition", &PropMovementScript::targetPosition)
        .Field("speed", &PropMovementScript::speed)
        .Field("isRotating", &PropMovementScript::isRotating)
        .Field("targetRotation", &PropMovementScript::targetRotation)
        .Field("speedRotation", &PropMovementScript::speedRotation);
}

namespace {
// Tests a box, not a distance: with tolerance 0.15 an offset of 0.14 on all three axes passes,
// though it is about 0.24 long.
bool WithinPerAxis(Vector3 a, Vector3 b, float tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.z - b.z) < tolerance;
}
}  // namespace

void PropMovementScript::Start() {
    startPosition = transform().position();
    startRotation = transform().localEulerAngles();
    if (TrahsHold < kMinTrahsHold) TrahsHold = kMinTrahsHold;
}

void PropMovementScript::Update() {
    const float dt = world().time().deltaTime;
    engine::Transform& t = transform();
    if (isMoving) {
        const Vector3 n = Vector3::MoveTowards(t.position(), targetPosition, speed * dt);
        // The arriving step is replaced by the start, so the prop is not shown at the target. With
        // 0.1 steps toward 10, it goes from 9.8 back to the start, as 9.9 is within 0.15.
        t.SetPosition(WithinPerAxis(targetPosition, n, TrahsHold) ? startPosition : n);
    }
    if (isRotating) {
        // The angles are treated as a vector, whose length changes by at most 1 per frame whatever
        // the frame time. From (0, 0, 0) to (0, 90, 0) it therefore gains one degree a frame.
        const Vector3 r =
            RotateTowards(t.localEulerAngles(), targetRotation, speedRotation * dt, 1.0f);
        t.SetLocalEulerAngles(WithinPerAxis(r, targetRotation, TrahsHold) ? startRotation : r);
    }
}

Vector3 PropMovementScript::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta,
                                          float maxMagnitudeDelta) {
    const float fromLength = current.magnitude();
    const float toLength = target.magnitude();
    const float length = engine::Mathf::MoveTowards(fromLength, toLength, maxMagnitudeDelta);
    // A zero vector has no direction to turn, so it moves in a straight line instead.
    if (fromLength < engine::Mathf::Epsilon || toLength < engine::Mathf::Epsilon)
        return Vector3::MoveTowards(current, target, maxMagnitudeDelta);

    const Vector3 from = current / fromLength;
    const Vector3 to = target / toLength;
    // Rounding can push the dot product just past 1, where acos gives no number.
    const float dot = std::clamp(Vector3::Dot(from, to), -1.0f, 1.0f);
    const float angle = std::acos(dot);
    if (angle <= maxRadiansDelta) return length == toLength ? target : to * length;

    // Turn within the plane of both directions; opposite ones pick any perpendicular axis.
    Vector3 axis = Vector3::Cross(from, to);
    // The second fallback serves a `from` that lies along up itself.
    if (axis.sqrMagnitude() < 1e-12f) {
        axis = Vector3::Cross(from, Vector3::up());
        if (axis.sqrMagnitude() < 1e-12f) axis = Vector3::Cross(from, Vector3::right());
    }
    axis = axis.normalized();
    // A negative limit counts as no turn.
    const float step = std::max(maxRadiansDelta, 0.0f);
    // Rodrigues' rotation of `from` about `axis` (perpendicular to it) by `step`.
    const Vector3 turned = from * std::cos(step) + Vector3::Cross(axis, from) * std::sin(step);
    return turned.normalized() * length;
}
