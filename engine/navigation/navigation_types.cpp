/*
 * Enters the navigation components in the global type registry, each under the name given here and
 * with its base class, once the physics types have been registered.
 */
#include "engine/navigation/navigation_types.h"

#include "engine/data/reflection.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_world.h"
#include "engine/physics/physics_types.h"

namespace engine {

void RegisterNavigationTypes() {
    RegisterPhysicsTypes();
    TypeRegistry& r = TypeRegistry::Global();
    r.Register<NavMeshAgent, Behaviour>("NavMeshAgent");
    r.Register<NavMeshSurface, Component>("NavMeshSurface");
    r.Register<NavMeshModifier, Component>("NavMeshModifier");
}

}  // namespace engine
