#pragma once

// A character mover: an upright capsule moved by displacements. Move slides along solid
// colliders on layers its object's layer meets (triggers, free-moving bodies and its own
// hierarchy do not block it), climbs steps up to stepOffset, keeps skinWidth clear of what it
// touches and reports which sides touched something. It is a collider itself, so trigger
// volumes see it come and go. No gravity is applied: a mover only goes where it is moved.

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collider.h"

namespace engine {

enum class CollisionFlags : uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr bool Any(CollisionFlags f) {
    return f != CollisionFlags::None;
}

// One collider the last Move touched.
struct ControllerHit {
    Handle<Collider> collider;
    Vector3 point;   // on the collider's surface
    Vector3 normal;  // away from the collider, towards the mover
    Vector3 moveDirection;
};

class CharacterController : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 value) { Set(center_, value); }
    float radius() const { return radius_; }
    void SetRadius(float value) { Set(radius_, value); }
    // End to end, including the round caps.
    float height() const { return height_; }
    void SetHeight(float value) { Set(height_, value); }
    float slopeLimit = 45.0f;  // degrees; steeper ground is a wall
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
    bool MayMoveTransforms() const override { return true; }  // Move() moves its object

    // Moves by `motion` (world units), resolving collisions, and returns what was touched.
    // Throws InvalidOperationError when the mover is switched off or its object inactive.
    CollisionFlags Move(Vector3 motion);

    CollisionFlags collisionFlags() const { return flags_; }
    bool isGrounded() const { return Any(flags_ & CollisionFlags::Below); }
    // Displacement actually made by the last Move, per second of that frame.
    Vector3 velocity() const { return velocity_; }
    const std::vector<ControllerHit>& hits() const { return hits_; }

    physics::WorldShape ComputeWorldShape() const override;
    bool IsTriggerVolume() const override { return false; }
    static void Reflect(TypeBuilder<CharacterController>& t);

private:
    enum class Phase { Up, Across, Down };
    void Sweep(Vector3& centre, Vector3 motion, Phase phase);
    void Resolve(Vector3& centre, Phase phase, Vector3 direction);
    void Record(Collider& c, const physics::SegmentContact& contact, Vector3 direction,
                bool support);

    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    float moveRadius_ = 0, half_ = 0;  // world capsule of the current Move
    float footStart_ = 0;              // lowest point of the capsule when the Move began
    CollisionFlags flags_ = CollisionFlags::None;
    Vector3 velocity_;
    std::vector<ControllerHit> hits_;
    std::vector<Collider*> candidates_;
    std::vector<physics::WorldShape> shapes_;
};

}  // namespace engine
