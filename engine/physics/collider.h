#pragma once

// Colliders: box, sphere and capsule volumes on scene objects. A collider takes part in physics
// while it is enabled and its object is active. A trigger collider blocks nothing and reports
// other colliders entering and leaving it: OnTriggerEnter/OnTriggerExit(other) go to every
// enabled component on both objects. Which layers meet is set by PhysicsSettings.
//
// Switching a collider off, deactivating its object or destroying it ends its contacts without
// an exit on either side; switched on again while still overlapping, it reports a new enter.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/shapes.h"

namespace engine {

template <class T>
class TypeBuilder;
class Rigidbody;

// A collider's own shape settings, apart from its pose: what the physics world compares
// between steps to notice an edit made in code.
struct LocalShape {
    Vector3 center;
    Vector3 extent;  // a box's size; (radius, height, 0) for round shapes
    int direction = 0;
    constexpr bool operator==(const LocalShape&) const = default;
};

class Collider : public Behaviour {
public:
    // A trigger volume reports enters and exits and never blocks a character mover.
    bool isTrigger = false;

    // The collider's volume in world space, from its object's current pose.
    virtual physics::WorldShape ComputeWorldShape() const = 0;
    virtual LocalShape localShape() const = 0;
    // Whether it acts as a trigger (character movers never do).
    virtual bool IsTriggerVolume() const { return isTrigger; }
    // The rigidbody on this object or the nearest ancestor, if any.
    Rigidbody* attachedRigidbody() const;
    // Blocks character movers: solid, and not carried by a body that physics moves freely.
    bool IsSolidObstacle() const;
    physics::Aabb bounds() const { return ComputeWorldShape().Bounds(); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    int32_t slot_ = -1;  // index in the physics world while registered
};

class BoxCollider : public Collider {
public:
    Vector3 center;
    Vector3 size = Vector3::one();

    physics::WorldShape ComputeWorldShape() const override;
    LocalShape localShape() const override { return {center, size, 0}; }
    static void Reflect(TypeBuilder<BoxCollider>& t);
};

class SphereCollider : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;

    physics::WorldShape ComputeWorldShape() const override;
    LocalShape localShape() const override { return {center, {radius, 0, 0}, 0}; }
    static void Reflect(TypeBuilder<SphereCollider>& t);
};

class CapsuleCollider : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;  // end to end, including the round caps
    int direction = 1;    // local axis of the capsule: 0 X, 1 Y, 2 Z

    physics::WorldShape ComputeWorldShape() const override;
    LocalShape localShape() const override { return {center, {radius, height, 0}, direction}; }
    static void Reflect(TypeBuilder<CapsuleCollider>& t);
};

// Marks an object as a physics body. Kinematic bodies are moved by game code or animation and
// block character movers like static colliders do; non-kinematic ones (ragdoll parts) belong to
// the body simulation and are no obstacles. The flags are data only: no rigid-body dynamics run
// here, so a body stays where its pose puts it.
class Rigidbody : public Component {
public:
    float mass = 1.0f;
    bool isKinematic = false;
    bool useGravity = true;

    static void Reflect(TypeBuilder<Rigidbody>& t);
};

}  // namespace engine
