/*
 * Registers the physics components and the layer pair record with the global type registry, after
 * the engine's own types.
 */
#include "engine/physics/physics_types.h"

#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/ragdoll.h"

namespace engine {

void RegisterPhysicsTypes() {
    RegisterEngineTypes();
    TypeRegistry& r = TypeRegistry::Global();
    // Collider comes before the four shapes that name it as their base.
    r.Register<Collider, Behaviour>("Collider");
    r.Register<BoxCollider, Collider>("BoxCollider");
    r.Register<SphereCollider, Collider>("SphereCollider");
    r.Register<CapsuleCollider, Collider>("CapsuleCollider");
    r.Register<CharacterController, Collider>("CharacterController");
    r.Register<Rigidbody, Component>("Rigidbody");
    r.Register<Ragdoll, Behaviour>("Ragdoll");
    // LayerPair is the element type of PhysicsSettings::ignoredLayerPairs, so it is registered
    // alongside it.
    r.Register<LayerPair>("LayerPair");
    r.Register<PhysicsSettings, Component>("PhysicsSettings");
}

}  // namespace engine
