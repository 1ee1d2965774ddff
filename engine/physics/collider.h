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
class PhysicsWorld;
class Rigidbody;

// The shape settings are behind setters so the physics world hears of each change and looks
// again only at what changed.
class Collider : public Behaviour {
public:
    // A trigger volume reports enters and exits and never blocks a character mover.
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool value) { Set(isTrigger_, value); }

    // The collider's volume in world space, from its object's current pose.
    virtual physics::WorldShape ComputeWorldShape() const = 0;
    // Whether it acts as a trigger (character movers never do).
    virtual bool IsTriggerVolume() const { return isTrigger_; }
    // The rigidbody on this object or the nearest ancestor, if any.
    Rigidbody* attachedRigidbody() const;
    // Blocks character movers: solid, and not carried by a body that physics moves freely.
    bool IsSolidObstacle() const;
    physics::Aabb bounds() const { return ComputeWorldShape().Bounds(); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    // Sets a shape setting, telling the physics world when the value differs.
    template <class V>
    void Set(V& field, const V& value) {
        if (field == value) return;
        field = value;
        NoteShapeChanged();
    }
    void NoteShapeChanged();

    bool isTrigger_ = false;

private:
    friend class PhysicsWorld;
    PhysicsWorld* physics_ = nullptr;  // while registered
    int32_t slot_ = -1;                // index in the physics world while registered
};

class BoxCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 value) { Set(center_, value); }
    Vector3 size() const { return size_; }
    void SetSize(Vector3 value) { Set(size_, value); }

    physics::WorldShape ComputeWorldShape() const override;
    static void Reflect(TypeBuilder<BoxCollider>& t);

private:
    Vector3 center_;
    Vector3 size_ = Vector3::one();
};

class SphereCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 value) { Set(center_, value); }
    float radius() const { return radius_; }
    void SetRadius(float value) { Set(radius_, value); }

    physics::WorldShape ComputeWorldShape() const override;
    static void Reflect(TypeBuilder<SphereCollider>& t);

private:
    Vector3 center_;
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 value) { Set(center_, value); }
    float radius() const { return radius_; }
    void SetRadius(float value) { Set(radius_, value); }
    // End to end, including the round caps.
    float height() const { return height_; }
    void SetHeight(float value) { Set(height_, value); }
    // Local axis of the capsule: 0 X, 1 Y, 2 Z.
    int direction() const { return direction_; }
    void SetDirection(int value) { Set(direction_, value); }

    physics::WorldShape ComputeWorldShape() const override;
    static void Reflect(TypeBuilder<CapsuleCollider>& t);

private:
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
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
    bool MayMoveTransforms() const override { return true; }  // game code or a ragdoll
};

}  // namespace engine
