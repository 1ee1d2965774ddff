#pragma once

namespace engine {

// Registers the physics components and records for level data: BoxCollider, SphereCollider,
// CapsuleCollider, CharacterController, Rigidbody, Ragdoll, PhysicsSettings and LayerPair.
// Idempotent.
void RegisterPhysicsTypes();

}  // namespace engine
