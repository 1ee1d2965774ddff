/*
 * Turns box, sphere and capsule settings into world-space volumes and ties a collider's enabled
 * state to its place in the physics world. Enabling registers it, disabling removes it, and a
 * setter that changes a value goes through NoteShapeChanged so that the next step looks at it
 * again. ComputeWorldShape works from the transform on each call and stores nothing.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

// A mirrored object has a negative scale, so the signs are dropped to keep extents and radii from
// turning negative.
Vector3 AbsScale(const Transform& t) {
    Vector3 s = t.lossyScale();
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

}  // namespace

// ---- Collider ----

Rigidbody* Collider::attachedRigidbody() const {
    // Starts at the collider's own transform, so a body on the same object wins over one on a
    // parent.
    for (Transform* t = &transform(); t; t = t->parent())
        if (auto* body = t->gameObject().GetComponent<Rigidbody>()) return body;
    return nullptr;
}

bool Collider::IsSolidObstacle() const {
    if (IsTriggerVolume()) return false;
    Rigidbody* body = attachedRigidbody();
    return !body || body->isKinematic;
}

void Collider::OnEnable() {
    world().Service<PhysicsWorld>().Register(*this);
}

void Collider::OnDisable() {
    // The service may be absent here, in which case there is no registration left to undo.
    if (auto* physics = world().FindService<PhysicsWorld>()) physics->Unregister(*this);
}

void Collider::NoteShapeChanged() {
    // physics_ is null while unregistered, so edits made then are simply stored.
    if (physics_) physics_->MarkChanged(*this);
}

// ---- BoxCollider ----

physics::WorldShape BoxCollider::ComputeWorldShape() const {
    const Transform& t = transform();
    return physics::MakeBox(t.TransformPoint(center_), t.rotation(),
                            Vector3::Scale(size_, AbsScale(t)) * 0.5f);
}

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
    t.Field("isTrigger", &BoxCollider::isTrigger_)
        .Field("center", &BoxCollider::center_)
        .Field("size", &BoxCollider::size_)
        .AtLeast(0);
}

// ---- SphereCollider ----

physics::WorldShape SphereCollider::ComputeWorldShape() const {
    const Transform& t = transform();
    Vector3 s = AbsScale(t);
    // A sphere cannot be stretched, so the largest axis scale applies: radius 0.5 under scale (1,
    // 3, 2) gives 1.5.
    return physics::MakeSphere(t.TransformPoint(center_), radius_ * std::max({s.x, s.y, s.z}));
}

void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
    t.Field("isTrigger", &SphereCollider::isTrigger_)
        .Field("center", &SphereCollider::center_)
        .Field("radius", &SphereCollider::radius_)
        .AtLeast(0);
}

// ---- CapsuleCollider ----

physics::WorldShape CapsuleCollider::ComputeWorldShape() const {
    const Transform& t = transform();
    Vector3 s = AbsScale(t);
    int axis = std::clamp(direction_, 0, 2);
    float axisScale = s[axis];
    float sideScale = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    float r = radius_ * sideScale;
    // height_ includes the caps, so the radius comes off half of it: height 2 and radius 0.5 give
    // 0.5 each way. If the caps use up the height, 0 leaves a sphere.
    float half = std::max(0.0f, height_ * axisScale * 0.5f - r);
    Vector3 localAxis;
    localAxis[axis] = 1.0f;
    Vector3 c = t.TransformPoint(center_);
    Vector3 along = t.rotation() * localAxis * half;
    return physics::MakeCapsule(c - along, c + along, r);
}

void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
    t.Field("isTrigger", &CapsuleCollider::isTrigger_)
        .Field("center", &CapsuleCollider::center_)
        .Field("radius", &CapsuleCollider::radius_)
        .AtLeast(0)
        .Field("height", &CapsuleCollider::height_)
        .AtLeast(0)
        .Field("direction", &CapsuleCollider::direction_)  // 0 X, 1 Y, 2 Z
        .Range(0, 2);
}

// ---- Rigidbody ----

void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
    t.Field("mass", &Rigidbody::mass)
        .Above(0)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("useGravity", &Rigidbody::useGravity);
}

}  // namespace engine
